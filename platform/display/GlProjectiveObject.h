#pragma once

#include "platform/display/GlObject.h"

#include <string>
#include <vector>

namespace Revududu
{
class SharedImageSet;

/// Draws GL objects projected onto the current frame of an X-ray image set, in a 2-D view that
/// renders over that frame (GlSliceView::canvas()): each object that is visible draws itself
/// (GlObject::drawProjected) with the frame's projection. Made by the GlObjectFactory for its
/// types "GlProjectiveAnnotation" and "GlProjectiveObject", which differ in name only.
///
/// The image set and the objects are not owned and must outlive the projective object.
class GlProjectiveObject : public GlObject
{
public:
    GlProjectiveObject(std::string typeName, SharedImageSet& images, std::vector<GlObject*> objects);
    ~GlProjectiveObject() override;

    /// Counts the draw; in a view that renders a picture, draws the objects into it, whatever
    /// this object's own visibility.
    void draw(const GlView& view) override;
    /// The union of the objects' bounds.
    Geometry::AlignedBox bounds() const override;
    std::string typeName() const override { return m_typeName; }

    SharedImageSet& images() const { return m_images; }
    const std::vector<GlObject*>& objects() const { return m_objects; }

private:
    std::string m_typeName;
    SharedImageSet& m_images;
    std::vector<GlObject*> m_objects;
};
}    // namespace Revududu
