/*
 * Draws a list of objects into a slice view's canvas using the projection of its own image set. It
 * lends the canvas that projection, lets each object draw itself, then puts the earlier one back.
 */
#include "platform/display/GlProjectiveObject.h"

#include "platform/display/FrameProjection.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/ProjectionCanvas.h"

namespace Revududu
{
GlProjectiveObject::GlProjectiveObject(std::string typeName, SharedImageSet& images, std::vector<GlObject*> objects)
    : m_typeName(std::move(typeName))
    , m_images(images)
    , m_objects(std::move(objects))
{
}

GlProjectiveObject::~GlProjectiveObject() = default;

void GlProjectiveObject::draw(const GlView& view)
{
    // Comes before the early returns, so draws that paint nothing are counted too.
    GlObject::draw(view);
    const auto* sliceView = dynamic_cast<const GlSliceView*>(&view);
    ProjectionCanvas* canvas = sliceView ? sliceView->canvas() : nullptr;
    if (!canvas)
        return;
    const std::optional<FrameProjection> frame = FrameProjection::of(m_images);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    // The objects are drawn with this set's geometry, on the grid of the view's picture.
    const FrameProjection shown = canvas->frame();
    // Scaled to the canvas's size: a 1000 by 1000 frame on a 500 by 500 picture is drawn on the
    // 500 grid.
    canvas->setFrame(frame->scaledTo(shown.width, shown.height));
    for (const GlObject* object : m_objects)
        if (object)
            object->drawProjected(*canvas);
    // Without this, later drawing on the canvas would use this set's projection.
    canvas->setFrame(shown);
}

Geometry::AlignedBox GlProjectiveObject::bounds() const
{
    Geometry::AlignedBox box;
    for (const GlObject* object : m_objects)
        if (object)
            box.addBox(object->bounds());
    return box;
}
}    // namespace Revududu
