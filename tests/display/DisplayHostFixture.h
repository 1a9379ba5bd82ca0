#pragma once

#include "display/ui/ASCDataDisplayHandler.h"
#include "display/ui/ASCDataDisplayHandlerBase.h"
#include "display/ASCDisplayOptions.h"
#include "display/ASCSetDisplayHandler.h"
#include "display/ASCVisualiser.h"
#include "display/AnatomicalStructureVisualiser.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/data/Mesh.h"
#include "platform/display/DisplayHost.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/GlVolumeView.h"
#include "platform/display/View.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace Revududu::Testing
{
/// A host display as the plug-in's start-up leaves it: the collection and set display handlers
/// registered under their identifiers, a display host made from them, and one view of each
/// kind: a volume view, a slice through volumetric data, a slice through flat data and a plain
/// view that is neither.
class DisplayHostFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        DataDisplayHandlerFactory::registerHandler("Revududu.RivizedPlugin.GenericASCDisplayHandler", [] {
            return std::make_unique<ASCDataDisplayHandler<GenericASC, ASCVisualiser>>();
        });
        DataDisplayHandlerFactory::registerHandler("Revududu.RivizedPlugin.ASCSetDisplayHandler",
                                                   [] { return std::make_unique<ASCSetDisplayHandler>(); });
    }

    template <class Handler>
    Handler& handler(const std::string& id)
    {
        for (const GUI::DisplayHost::Handler& entry : host.handlers())
            if (entry.id == id)
                return dynamic_cast<Handler&>(*entry.handler);
        throw std::logic_error("no handler " + id);
    }
    ASCDataDisplayHandlerBase& collectionHandler()
    {
        return handler<ASCDataDisplayHandlerBase>("Revududu.RivizedPlugin.GenericASCDisplayHandler");
    }
    ASCSetDisplayHandler& setHandler() { return handler<ASCSetDisplayHandler>("Revududu.RivizedPlugin.ASCSetDisplayHandler"); }

    static GlSliceView& sliceOf(GUI::View& view) { return dynamic_cast<GlSliceView&>(view.glView()); }

    static std::unique_ptr<GlView> flatSliceView()
    {
        auto view = std::make_unique<GlSliceView>();
        view->slice().setVolumetricSlice(false);
        return view;
    }

    /// A new generic structure stored in the collection.
    static AnatomicalStructure& addStructure(GenericASC& collection, const std::string& identifier)
    {
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>(identifier));
        return *collection.anatomicalStructure(collection.numAnatomicalStructures() - 1);
    }

    static std::unique_ptr<Mesh> triangle(const std::string& name) { return triangleMesh(name); }

    GUI::DisplayHost host;
    GUI::View volume{host, std::make_unique<GlVolumeView>()};
    GUI::View slice{host, std::make_unique<GlSliceView>()};
    GUI::View flatSlice{host, flatSliceView()};
    GUI::View plain{host, std::make_unique<GlView>()};
};
}    // namespace Revududu::Testing
