// The images of a structure, as layers of the slice views of its collection. Volume views
// never show them.

#include "display/AnatomicalStructureVisualiser.h"

#include "display/ObjectStyle.h"
#include "model/AnatomicalStructure.h"
#include "platform/display/DisplayOptions2d.h"
#include "platform/display/GlSliceView.h"
#include "platform/image/SharedImageSet.h"

#include <algorithm>
#include <vector>

namespace Revududu
{
namespace
{
using Layers = std::vector<GlSlice::Layer>;

// Picks out the views that are slice views; any other kind fails the cast and is skipped. The
// pointers refer to slices inside the views, so they are good only while those views exist, and
// callers use them at once instead of storing them.
std::vector<GlSlice*> slicesOf(const std::set<GlView*>& views)
{
    std::vector<GlSlice*> slices;
    for (GlView* view : views)
        if (auto* sliceView = dynamic_cast<GlSliceView*>(view))
            slices.push_back(&sliceView->slice());
    return slices;
}

// An image set is recognised by its address, not its content: two sets with equal voxels are two
// different layers.
bool holdsLayerOf(const Layers& layers, const SharedImageSet* images)
{
    return std::any_of(layers.begin(), layers.end(), [images](const GlSlice::Layer& l) { return l.first == images; });
}

/// Hands the slice a list without the image set's layers, unless it holds none.
void removeLayersOf(GlSlice& slice, const SharedImageSet* images)
{
    // Works on a copy of the list, so the slice sees one finished change through setData.
    Layers layers = slice.data();
    // Drops every layer of the set and keeps the others in their order: [A, B, A] without A
    // becomes [B]. Only addresses are compared, so the image set itself is not read.
    const auto removed = std::remove_if(layers.begin(), layers.end(),
                                        [images](const GlSlice::Layer& l) { return l.first == images; });
    if (removed == layers.end())
        return;
    layers.erase(removed, layers.end());
    slice.setData(std::move(layers));
}

/// The image set's own 2-D display options, made and added when it has none.
DisplayOptions2d& displayOptionsOf(SharedImageSet& images)
{
    // The options belong to the image set's components, and layers hold a plain pointer to them.
    // That pointer therefore lasts only as long as the image set does.
    if (DisplayOptions2d* own = images.components().get<DisplayOptions2d>())
        return *own;
    return *images.components().add(std::make_unique<DisplayOptions2d>(&images));
}
}    // namespace

void AnatomicalStructureVisualiser::updateImages(DataComponentList& dataComponents,
                                                 const std::set<std::string>& pseudoClasses,
                                                 AnatomicalStructure& structure)
{
    for (auto& [key, entry] : structure.images())
        if (entry.valid())
            updateImage(key, *entry.value(), entry.attributes(), dataComponents, pseudoClasses, structure);
}

void AnatomicalStructureVisualiser::updateImage(const std::string& key, SharedImageSet& images,
                                                const Properties& entryAttributes, DataComponentList& dataComponents,
                                                const std::set<std::string>& pseudoClasses,
                                                AnatomicalStructure& structure)
{
    const std::vector<GlSlice*> slices = slicesOf(views());
    // Without a slice view there is nothing to show or hide, so the style is not even resolved.
    if (slices.empty())
        return;
    const ObjectStyle style(dataComponents, structure, RivizedPlugin::ContentType::Images, key, entryAttributes,
                            pseudoClasses);
    const bool visible = style.read<bool>("visibility", true);
    // Each slice is decided by itself: if one of two slices already holds the image, only the
    // other gets a new layer.
    for (GlSlice* slice : slices)
    {
        if (!visible)
        {
            removeLayersOf(*slice, &images);
            continue;
        }
        if (holdsLayerOf(slice->data(), &images))
            continue;
        DisplayOptions2d& options = displayOptionsOf(images);
        // A window of 1 centred on a level of 0.5 spans the values 0 to 1.
        options.setWindow(1.0);
        options.setLevel(0.5);
        Layers layers = slice->data();
        layers.emplace_back(&images, &options);
        slice->setData(std::move(layers));
    }
}

void AnatomicalStructureVisualiser::removeImagesFromViews(std::set<GlView*> views)
{
    // Uses the views passed in, not the collection's current set, so images can be taken out of
    // some views while they stay in others. Entries need no validity check, as only their address
    // is compared.
    for (GlSlice* slice : slicesOf(views))
        for (const auto& [key, entry] : m_structure.images())
            removeLayersOf(*slice, entry.value().get());
}

void AnatomicalStructureVisualiser::onImageAdded(const std::string& key, SharedImageSet& images,
                                                 const Properties& entryAttributes)
{
    // Takes the same path as a restyle, with the pseudo-classes as they are now, so a new image
    // whose style hides it does not become a layer.
    updateImage(key, images, entryAttributes, dataComponents(), pseudoClasses(), m_structure);
}

void AnatomicalStructureVisualiser::onImageRemoved(const SharedImageSet& images)
{
    for (GlSlice* slice : slicesOf(views()))
        removeLayersOf(*slice, &images);
}

void AnatomicalStructureVisualiser::onImageReplaced(const SharedImageSet& previous, SharedImageSet& current)
{
    for (GlSlice* slice : slicesOf(views()))
    {
        // A slice where the previous set was hidden gets nothing from the replacement; whether the
        // new set should appear there is left to the next restyle.
        if (!holdsLayerOf(slice->data(), &previous))
            continue;
        Layers layers = slice->data();
        // Layers are changed in place so that the stacking order survives: [A, previous, B]
        // becomes [A, current, B]. Removing and appending would move the image to the top.
        for (GlSlice::Layer& layer : layers)
        {
            if (layer.first != &previous)
                continue;
            layer.first = &current;
            DisplayOptions2d& options = displayOptionsOf(current);
            // The settings must be copied before the layer's pointer is redirected below, since
            // that pointer is the way to the old options. The previous image set must still be
            // alive here, because its components may own them. A layer without options leaves the
            // new set's own settings as they are.
            if (layer.second)
                options.takeSettingsFrom(*layer.second);
            layer.second = &options;
        }
        slice->setData(std::move(layers));
    }
}
}    // namespace Revududu
