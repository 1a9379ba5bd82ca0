#pragma once

#include "display/ASCDisplayOptions.h"
#include "display/ASCVisualiser.h"
#include "display/AnatomicalStructureVisualiser.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/GlVolumeView.h"
#include "platform/image/SharedImageSet.h"
#include "style/StyleSheet.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// A collection shown as the display handler shows it: a visualiser, every structure added in
/// index order, a slice view and a volume view in the view set, and one restyle.
class ShownCollection : public ::testing::Test
{
protected:
    /// Stores a new generic structure and returns it.
    AnatomicalStructure& addStructure(const std::string& identifier)
    {
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>(identifier));
        return *collection.anatomicalStructure(collection.numAnatomicalStructures() - 1);
    }

    void show(const std::set<GlView*>& views)
    {
        visualiser = std::make_unique<ASCVisualiser>(collection);
        for (AnatomicalStructure* structure : collection.anatomicalStructures())
            visualiser->onAdd(structure);
        visualiser->views() = views;
        visualiser->addToViews(views);
        visualiser->updateAll();
    }
    void show() { show({&slice, &volume}); }

    AnatomicalStructureVisualiser& visualiserOf(AnatomicalStructure& structure)
    {
        return dynamic_cast<AnatomicalStructureVisualiser&>(*visualiser->structureVisualisers().at(&structure));
    }

    /// Replaces every style sheet of the collection by one holding the rules of the text.
    void useRules(const std::string& text)
    {
        Testing::useRules(collection.components().getOrCreate<ASCDisplayOptions>(), text);
    }

    static std::unique_ptr<Mesh> triangle(const std::string& name) { return triangleMesh(name); }

    /// The type names of what the view draws, in drawing order.
    static std::vector<std::string> typeNames(const GlView& view)
    {
        std::vector<std::string> names;
        for (const GlObject* object : view.objects())
            names.push_back(object->typeName());
        return names;
    }

    // The views outlive the visualiser, which must leave them clean.
    GlSliceView slice;
    GlSliceView secondSlice;
    GlVolumeView volume;
    GenericASC collection;
    std::unique_ptr<ASCVisualiser> visualiser;
};
}    // namespace Revududu::Testing
