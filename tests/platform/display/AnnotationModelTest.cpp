/*
 * Checks a model that owns annotations and files them under the data they are attached to.
 * Annotations are added with an anchor, listed by anchor, and vanish when the data they show or
 * hang on is destroyed; a signal reports each such removal, and the tests collect the names from
 * it.
 */
#include "platform/display/AnnotationModel.h"

#include "platform/data/DataGroup.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/Interactive.h"
#include "platform/display/Manipulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
template <class Gl>
std::unique_ptr<InteractiveObject> annotation(std::unique_ptr<Gl> gl, const std::string& name)
{
    gl->setName(name);
    // The raw pointer is handed on and gl is null afterwards, so the name has to be set before
    // this line.
    return std::make_unique<Interactive<Gl, Manipulator>>(gl.release(), nullptr, true);
}

std::vector<std::string> names(const std::vector<InteractiveObject*>& annotations)
{
    std::vector<std::string> result;
    for (InteractiveObject* a : annotations)
        result.push_back(a->glObject()->name());
    return result;
}
}    // namespace

TEST(AnnotationModelTest, AnnotationsListByAnchorInModelOrder)
{
    AnnotationModel model;
    DataGroup group("group");
    // The group keeps ownership; the cast only gives back the concrete type of the element just
    // added.
    auto* child = static_cast<Mesh*>(group.add(std::make_unique<Mesh>()));
    Mesh other;
    model.add(annotation(std::make_unique<GlPoint>(), "first"), &group);
    model.add(annotation(std::make_unique<GlPoint>(), "elsewhere"), &other);
    model.add(annotation(std::make_unique<GlPoint>(), "child"), child);
    // The position 0 puts this one ahead of "first", although it was added later.
    model.add(annotation(std::make_unique<GlPoint>(), "placed"), &group, 0);
    model.add(annotation(std::make_unique<GlPoint>(), "loose"), nullptr);

    EXPECT_EQ(names(model.getAnnotations(&group, false)), (std::vector<std::string>{"placed", "first"}));
    // With the flag set, annotations on the group's child are listed too; the one on the unrelated
    // mesh stays out.
    EXPECT_EQ(names(model.getAnnotations(&group, true)), (std::vector<std::string>{"placed", "first", "child"}));
    EXPECT_EQ(names(model.getAnnotations(nullptr, true)), std::vector<std::string>{"loose"});
    EXPECT_EQ(model.add(nullptr, &group), nullptr);
}

TEST(AnnotationModelTest, AnAnnotationGoesWithTheDataItShowsOrIsAttachedTo)
{
    AnnotationModel model;
    std::vector<std::string> removed;
    // The name is read inside the handler, so the annotation must still exist when the signal is
    // sent.
    model.signalAnnotationRemoved.connect([&](InteractiveObject* a) { removed.push_back(a->glObject()->name()); });
    auto mesh = std::make_unique<Mesh>();
    auto cloud = std::make_unique<PointCloud>();
    auto anchor = std::make_unique<Mesh>();
    // Shows one mesh but hangs on another, so destroying the shown mesh must remove it while its
    // anchor still lives.
    model.add(annotation(std::make_unique<GlMesh>(mesh.get()), "mesh"), anchor.get());
    model.add(annotation(std::make_unique<GlPointCloud>(cloud.get(), false), "cloud"), nullptr);
    model.add(annotation(std::make_unique<GlPoint>(), "point"), anchor.get());
    InteractiveObject* kept = model.add(annotation(std::make_unique<GlPoint>(), "kept"), nullptr);

    mesh.reset();
    EXPECT_EQ(removed, std::vector<std::string>{"mesh"});
    cloud.reset();
    anchor.reset();
    EXPECT_EQ(removed, (std::vector<std::string>{"mesh", "cloud", "point"}));
    EXPECT_EQ(model.annotations(), std::vector<InteractiveObject*>{kept});

    // The first call removes the annotation and says so; the second finds nothing under that
    // pointer and returns false.
    EXPECT_TRUE(model.remove(kept));
    EXPECT_FALSE(model.remove(kept));
    EXPECT_TRUE(model.annotations().empty());
}
