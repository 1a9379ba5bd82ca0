/*
 * Builds sample structures, compares two of them part by part, and makes, loads and edits
 * container files and block bodies in memory. richStructure() assembles what the smaller builders
 * return, and its offset argument moves much of the content so that two structures can be told
 * apart. The comparisons run from the outside in: collection, structure, store, entry, value;
 * meshes, images, point clouds and graphs are compared through the bytes encoded() gives.
 * Differences are reported as GoogleTest failures, and an ASSERT leaves just the helper it stands
 * in, so the callers carry on. The only state kept between calls is the plug-in that
 * initialisePlugin() holds.
 */
#pragma once

#include "io/NestedRevududuFile.h"
#include "model/AnatomicalStructureDeformation.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/BuiltinBlocks.h"
#include "platform/algo/RevududuFile.h"
#include "platform/algo/RevududuFilePlugin.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/MemoryInputStream.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "plugin/RivizedPlugin.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ios>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// The plug-in initialised once per process, as the host does: file plug-ins, display options
/// and structure types registered.
inline void initialisePlugin()
{
    // The initialiser of a static local runs on the first call alone, even with several threads
    // calling, so later calls do nothing. The plug-in then lives until the process ends.
    static const std::unique_ptr<RivizedPlugin::RivizedPlugin> plugin = [] {
        auto p = std::make_unique<RivizedPlugin::RivizedPlugin>();
        p->init();
        return p;
    }();
}

// A rigid transform for sample data, turning by `angle` in radians about one fixed oblique axis,
// so that the rotation mixes all three coordinates.
inline Eigen::Matrix4d pose(double angle, const Eigen::Vector3d& translation)
{
    // The product rotates first and translates second, so `translation` lands unrotated in the
    // last column of the matrix. The axis is normalised because AngleAxisd expects a unit vector.
    Eigen::Affine3d m = Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, Eigen::Vector3d(1, 2, 3).normalized());
    return m.matrix();
}

/// A closed tetrahedron around `centre`, its faces turned outwards.
inline std::unique_ptr<Mesh> tetrahedron(const std::string& name, const Eigen::Vector3d& centre)
{
    auto mesh = std::make_unique<Mesh>(name);
    // The faces below refer to these vertices by the order in which they are added, 0 to 3.
    mesh->addVertex(centre + Eigen::Vector3d(0, 0, 0));
    mesh->addVertex(centre + Eigen::Vector3d(10, 0, 0));
    mesh->addVertex(centre + Eigen::Vector3d(0, 10, 0));
    mesh->addVertex(centre + Eigen::Vector3d(0, 0, 10));
    // The order of the indices sets the side a face looks to. For {0, 2, 1} the edges (0, 10, 0)
    // and (10, 0, 0) have the cross product (0, 0, -100), which points down, away from vertex 3 at
    // the top.
    for (const Mesh::Face& f : {Mesh::Face{0, 2, 1}, Mesh::Face{0, 1, 3}, Mesh::Face{0, 3, 2}, Mesh::Face{1, 2, 3}})
        mesh->addFace(f);
    return mesh;
}

/// A float image set of `size`³ voxels whose values count up from `first`.
inline std::unique_ptr<SharedImageSet> countingImages(int size, float first, const Eigen::Matrix4d& toWorld)
{
    auto set = std::make_unique<SharedImageSet>();
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(size, size, size));
    descriptor.setSpacing(Eigen::Vector3d(1.5, 1.5, 2.0), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, toWorld));
    // The unchecked cast holds only because the descriptor above asks for PixelType::Float; the
    // two have to change together.
    auto* typed = static_cast<TypedImage<float>*>(image->mem());
    // With `size` 3 and `first` 10, the 27 voxels hold 10 to 36, so a shifted or reordered voxel
    // shows up in a comparison.
    for (std::size_t i = 0; i < typed->size(); ++i)
        typed->pointer()[i] = first + float(i);
    set->add(image);
    return set;
}

/// A dense field of 4³ voxels with distinct vectors.
inline std::shared_ptr<GlDenseDeformation> sampleField(double scale)
{
    // The last argument gives each voxel three components, one vector per voxel.
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(4, 4, 4), 3);
    auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(descriptor, pose(0.2, {1, 2, 3})));
    auto* typed = static_cast<TypedImage<float>*>(field->displacementField().mem());
    // The index is taken as radians, and as no two whole numbers share a sine, the components vary
    // without a repeating pattern. The very first is 0 whatever the scale.
    for (std::size_t i = 0; i < typed->size(); ++i)
        typed->pointer()[i] = float(scale * std::sin(double(i)));
    return field;
}

// Builds a scaled rigid transform that turns about the z axis by `angle` in radians.
inline ScaledIso3 similarity(double angle, const Eigen::Vector3d& centre, const Eigen::Vector3d& translation, double scale)
{
    // The constructor takes the rotation between centre and translation, unlike this function's
    // own parameters. Two vectors swapped here would still compile.
    return ScaledIso3(centre, Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix(), translation, scale);
}

/// A deformation with every part: global, mesh ("nonlinear" and without), point-cloud, graph and
/// spline parts, keypoint displacements and a dense part with both fields.
inline AnatomicalStructureDeformation fullDeformation()
{
    AnatomicalStructureDeformation d(similarity(0.1, {1, 1, 1}, {2, 0, 0}, 1.05));
    // The four displacements match the four vertices of the tetrahedron that richStructure()
    // stores under the same key, "body".
    d.meshDeformations.emplace("body", AnatomicalStructurePointwiseDeformation(
                                           similarity(0.2, {0, 1, 0}, {0, 0, 1}, 0.9),
                                           std::vector<Eigen::Vector3d>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}));
    // No displacements at all is a different state from an empty list, and expectEqual() tells the
    // two apart.
    d.meshDeformations.emplace("rigid", AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::nullopt));
    // Two displacements, for the two points of richStructure()'s "cloud"; the "canal" part below
    // likewise has three for the three points of its spline.
    d.pointCloudDeformations.emplace("cloud", AnatomicalStructurePointwiseDeformation(
                                                  similarity(0.3, {0, 0, 0}, {1, 2, 3}, 1.0),
                                                  std::vector<Eigen::Vector3d>{{0.5, 0, 0}, {0, 0.5, 0}}));
    d.graphDeformations.emplace("tree", AnatomicalStructurePointwiseDeformation(similarity(-0.1, {3, 3, 3}, {0, 0, 0}, 1.1),
                                                                                 std::nullopt));
    d.splineDeformations.emplace("canal", AnatomicalStructurePointwiseDeformation(
                                              ScaledIso3(Eigen::Vector3d(0, 0, 0)),
                                              std::vector<Eigen::Vector3d>{{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}));
    d.keypointDisplacements.emplace("tip", std::make_pair(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0.1, 0.2, 0.3)));
    // The two fields differ in sign and size (0.5 against -0.25), so a reader that exchanges them
    // fails the comparison.
    d.denseDeformation.emplace(similarity(0.05, {5, 5, 5}, {0, 1, 0}, 1.0), sampleField(0.5), sampleField(-0.25));
    return d;
}

/// A structure with an object in every store, attributes everywhere, a rotated matrix and the
/// full deformation.
inline std::unique_ptr<GenericAnatomicalStructure> richStructure(const std::string& identifier, double offset)
{
    // The keys "tip", "canal", "body", "cloud" and "tree" are also those of the parts in
    // fullDeformation(); renaming one here breaks that match.
    auto s = std::make_unique<GenericAnatomicalStructure>(identifier);
    s->setMatrixToWorld(pose(0.4, {offset, 5, -3}), false);
    s->attributes().setParam("side", std::string("left"));
    s->keypoints()["tip"] = Eigen::Vector3d(offset, 2, 3);
    s->keypoints()["base"] = Eigen::Vector3d(offset, -2.5, 0.125);
    s->keypoints()["tip"].modify([](Properties& a) { a.setParam("confidence", 0.75); });
    s->planes()["mid"].replace(Eigen::Vector4d(0, 0, 1, -offset));
    s->splines()["canal"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{0, 0, 0}, {0, 1, 2}, {offset, 2, 5}});
    s->splines()["canal"].modify([](Properties& a) { a.setParam("closed", false); });
    s->images().set("ct", countingImages(3, float(offset), pose(0.1, {offset, 0, 0})));
    // The key "body" and the mesh's own name "body mesh" differ on purpose of comparison: mixing
    // up the two while writing or reading becomes visible.
    s->meshes().set("body", tetrahedron("body mesh", {offset, 0, 0}));
    s->meshes()["body"].modify([](Properties& a) { a.setParam("label", 7); });
    s->pointClouds().set("cloud", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{offset, 0, 0}, {1, 1, 1}}));
    auto graph = std::make_unique<Graph>("tree");
    // addNode() returns the index that addEdge() needs, so both nodes have to exist before the
    // edge joins them. The graph is handed to the store only once it is complete.
    const int a = graph->addNode({Eigen::Vector3d(offset, 0, 0), 1.5, {}, {}});
    const int b = graph->addNode({Eigen::Vector3d(offset, 4, 0), 0.5, {}, {}});
    graph->addEdge(a, b);
    s->graphs().set("tree", std::move(graph));
    s->deformations()["registration"] = fullDeformation();
    s->deformations()["registration"].modify([](Properties& p) { p.setParam("method", std::string("ICP")); });
    return s;
}

/// The host's own encoding of an element: equal bytes, equal element.
inline ByteBuffer encoded(const Data& element)
{
    ByteBuffer bytes;
    ByteWriter out(bytes);
    // write() answers with an error text, empty on success. A failure is reported here and the
    // bytes written so far are still returned, so equal results mean something only when this
    // expectation holds.
    EXPECT_EQ(BuiltinBlocks::write(element, out), "");
    return bytes;
}

inline void expectEqual(const ScaledIso3& a, const ScaledIso3& b)
{
    // The parts are compared exactly, without a tolerance: a transform that has been recomputed
    // rather than stored may fail by rounding alone.
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.translation, b.translation);
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.center, b.center);
}

inline void expectEqual(const AnatomicalStructureDeformation::PointwiseDeformations& a,
                        const AnatomicalStructureDeformation::PointwiseDeformations& b)
{
    // The loop below stops at the end of `a` only, so unequal sizes must end the function first,
    // or `j` could run past the end of `b`.
    ASSERT_EQ(a.size(), b.size());
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    {
        EXPECT_EQ(i->first, j->first);
        expectEqual(i->second.linearPart, j->second.linearPart);
        // Whether there are displacements at all is compared together with their values.
        EXPECT_EQ(i->second.displacements, j->second.displacements);
    }
}

inline void expectEqualFields(const GlDenseDeformation* a, const GlDenseDeformation* b)
{
    // Either both fields are missing or neither is; after this, testing `a` alone is enough.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    SharedImageSet sa, sb;
    // An aliasing shared_ptr with an empty owner points at the field's image without owning it, so
    // the set does not delete the image when it goes. The cast is needed because the set takes
    // non-const images; both fields must outlive the sets.
    sa.add(std::shared_ptr<SharedImage>(std::shared_ptr<SharedImage>(), const_cast<SharedImage*>(&a->displacementField())));
    sb.add(std::shared_ptr<SharedImage>(std::shared_ptr<SharedImage>(), const_cast<SharedImage*>(&b->displacementField())));
    EXPECT_TRUE(a->displacementField().matrix().isApprox(b->displacementField().matrix(), 1e-12));
    // Encodings are compared byte for byte, so both images carry the same matrix for it. Otherwise
    // a difference that the tolerance of 1e-12 above accepts would fail the next line.
    sb.get(0)->setMatrix(a->displacementField().matrix());
    EXPECT_EQ(encoded(sa), encoded(sb));
    sb.get(0)->setMatrix(b->displacementField().matrix());
}

// Compares a whole deformation; the argument types select the overloads above for the transforms
// and for the maps of pointwise parts.
inline void expectEqual(const AnatomicalStructureDeformation& a, const AnatomicalStructureDeformation& b)
{
    expectEqual(a.globalPart, b.globalPart);
    expectEqual(a.meshDeformations, b.meshDeformations);
    expectEqual(a.pointCloudDeformations, b.pointCloudDeformations);
    expectEqual(a.graphDeformations, b.graphDeformations);
    expectEqual(a.splineDeformations, b.splineDeformations);
    EXPECT_EQ(a.keypointDisplacements, b.keypointDisplacements);
    // Both have a dense part or neither has, which the early return and the dereferences below
    // rely on.
    ASSERT_EQ(a.denseDeformation.has_value(), b.denseDeformation.has_value());
    if (!a.denseDeformation)
        return;
    expectEqual(a.denseDeformation->globalPart, b.denseDeformation->globalPart);
    expectEqualFields(a.denseDeformation->pointDeformation(false), b.denseDeformation->pointDeformation(false));
    expectEqualFields(a.denseDeformation->imageDeformation(false), b.denseDeformation->imageDeformation(false));
}

/// Same keys in the same order, equal attributes, and values that `expectSameValue` finds equal.
template <class Store, class ExpectSameValue>
void expectEqualEntries(const Store& a, const Store& b, ExpectSameValue&& expectSameValue)
{
    // Guards the paired iteration, whose end is checked for `a` alone.
    ASSERT_EQ(a.size(), b.size());
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    {
        // Adds the entry's key to each failure message from this round, including those from
        // inside `expectSameValue`.
        SCOPED_TRACE(i->first);
        EXPECT_EQ(i->first, j->first);
        EXPECT_EQ(i->second.attributes(), j->second.attributes());
        // The callback gets the whole entries rather than their values, so that it can look at
        // value(), local() or both.
        expectSameValue(i->second, j->second);
    }
}

/// Keys, values (local copies too) and attributes of a store of values.
template <class T>
void expectEqualValues(const KeyValueStore<T>& a, const KeyValueStore<T>& b)
{
    expectEqualEntries(a, b, [](const auto& x, const auto& y) {
        // Values have to be equal exactly, while the local copies may lie up to 1e-9 apart. The
        // type stored must therefore support subtraction and norm(), as Eigen's vectors do.
        EXPECT_EQ(x.value(), y.value());
        EXPECT_LT((x.local() - y.local()).norm(), 1e-9);
    });
}

// For stores that own their objects: the pointers themselves can never be equal, so the objects
// are compared by their encodings. Each entry must hold an object, as it is dereferenced
// unchecked.
template <class T>
void expectEqualObjects(const KeyValueStore<std::unique_ptr<T>>& a, const KeyValueStore<std::unique_ptr<T>>& b)
{
    expectEqualEntries(a, b, [](const auto& x, const auto& y) { EXPECT_EQ(encoded(*x.value()), encoded(*y.value())); });
}

/// Everything a structure holds, compared: attributes, matrix, stores and deformations.
inline void expectEqualStructures(const AnatomicalStructure& a, const AnatomicalStructure& b)
{
    SCOPED_TRACE(a.identifier());
    EXPECT_EQ(a.identifier(), b.identifier());
    EXPECT_EQ(a.serializationID(), b.serializationID());
    EXPECT_EQ(a.attributes(), b.attributes());
    EXPECT_EQ(a.matrixToWorld(), b.matrixToWorld());
    expectEqualValues(a.keypoints(), b.keypoints());
    expectEqualValues(a.planes(), b.planes());
    // Splines are compared by their points instead of by an encoding.
    expectEqualEntries(a.splines(), b.splines(), [](const auto& x, const auto& y) {
        EXPECT_EQ(x.value()->getPoints(), y.value()->getPoints());
    });
    expectEqualObjects(a.images(), b.images());
    expectEqualObjects(a.meshes(), b.meshes());
    expectEqualObjects(a.pointClouds(), b.pointClouds());
    expectEqualObjects(a.graphs(), b.graphs());
    expectEqualEntries(a.deformations(), b.deformations(),
                       [](const auto& x, const auto& y) { expectEqual(x.value(), y.value()); });
}

// A collection is a structure too, so its own attributes and stores are compared first. Its
// members are then matched by index, which makes a different order a difference.
inline void expectEqualCollections(const GenericASC& a, const GenericASC& b)
{
    expectEqualStructures(a, b);
    ASSERT_EQ(a.numAnatomicalStructures(), b.numAnatomicalStructures());
    for (int i = 0; i < a.numAnatomicalStructures(); ++i)
        expectEqualStructures(*a.anatomicalStructure(i), *b.anatomicalStructure(i));
}

/// A container file of one block with that payload, laid out byte by byte as the host writes
/// one: for payloads that no plug-in writes.
inline ByteBuffer fileOfOneBlock(std::uint32_t type, const std::string& name, const std::string& payload)
{
    ByteBuffer bytes;
    ByteWriter out(bytes);
    // Seven letters and the literal's closing NUL make up the 8 bytes.
    out.writeBytes("RVDDBRX", 8);
    out.write(RevududuFile::formatVersion);
    out.writeBool(false);
    out.write(type);
    // beginLength() returns a mark that the matching endLength() takes back. This one is closed
    // last, so the block's length spans the name, the body and the custom part, while the two
    // inner lengths cover one part each.
    const std::size_t block = out.beginLength();
    out.writeString(name);
    const std::size_t body = out.beginLength();
    out.writeBytes(payload.data(), payload.size());
    out.endLength(body);
    const std::size_t custom = out.beginLength();
    PropertiesBinary::write(out, Properties());
    out.endLength(custom);
    out.endLength(block);
    // A 32-bit 0 stands where the type of a next block would, followed by a 64-bit 0.
    out.write<std::uint32_t>(0);
    out.write<std::uint64_t>(0);
    return bytes;
}

/// Saves the elements as a container file in memory.
inline ByteBuffer saved(const DataList& elements)
{
    ByteBuffer bytes;
    RevududuFile file(bytes);
    EXPECT_TRUE(file.save(elements));
    return bytes;
}

// Reports nothing itself when load() gives no list: the caller has to check the optional before
// using it.
inline std::optional<OwningDataList> loaded(ByteBuffer& bytes)
{
    RevududuFile file(bytes);
    return file.load(-1);
}

/// Reads a block body with the plug-in, as the host hands it over in memory, into a new element
/// of the block's type; `result` gets what load() returned and `position` where it left the
/// stream.
template <class Element>
std::unique_ptr<Element> readBlock(RevududuFilePlugin& plugin, std::uint32_t type, const std::string& bytes,
                                   bool* result = nullptr, std::streamoff* position = nullptr)
{
    // `Element` has to be the class the plug-in creates for `type`, as the cast gives null for
    // another one.
    std::unique_ptr<Element> element(dynamic_cast<Element*>(plugin.loadInstance(type, 0)));
    MemoryInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The element is returned even when load() fails, so a caller that expects damage needs
    // `result` to tell a complete element from a partly read one.
    const bool ok = plugin.load(type, element.get(), in, nullptr);
    if (result)
        *result = ok;
    if (position)
        *position = in.tellg();
    return element;
}

/// A collection block's body with its nested file's property tree and elements edited: how
/// other writers, and damage, change the bodies this plug-in writes.
inline std::string editedBody(const std::string& body, const std::function<void(Properties& root, OwningDataList& elements)>& edit)
{
    std::istringstream in(body);
    std::optional<NestedRevududuFile::Content> content = NestedRevududuFile::read(in);
    EXPECT_TRUE(content && content->properties);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // this check keeps the lines below from dereferencing an empty optional.
    if (!content || !content->properties)
        return {};
    edit(*content->properties, content->data);
    std::ostringstream out;
    // `content` keeps owning the elements while the view lends them to the writer.
    EXPECT_TRUE(NestedRevududuFile::write(content->data.dataListView(), *content->properties, out));
    return out.str();
}

/// Moves the group of that name of the tree before the group named `before`, as another writer
/// may order them.
inline void moveGroupBefore(Properties& tree, const std::string& name, const std::string& before)
{
    std::vector<Properties> groups;
    for (Properties* group : tree.subPropertiesList())
    {
        // The content is moved out before the group is deleted, which leaves `groups` holding them
        // in their former order.
        groups.push_back(std::move(*group));
        tree.deleteSubProperty(group);
    }
    const auto moved = std::ranges::find_if(groups, [&](const Properties& g) { return g.name() == name; });
    // The tree has lost its groups by now, so an unknown `name` fails the test and leaves the tree
    // without them.
    ASSERT_NE(moved, groups.end());
    // Taken out before erase(), which invalidates `moved` and would destroy the group.
    Properties group = std::move(*moved);
    groups.erase(moved);
    // Adds the groups again one by one: with A, B, C and C to go before A, the tree ends up as C,
    // A, B. `before` has to name one of the remaining groups, since the moved one is added only on
    // meeting it.
    for (Properties& g : groups)
    {
        if (g.name() == before)
            *tree.addSubProperties(name) = std::move(group);
        // A copy, so that the name used for the new group does not depend on `g`, whose content is
        // moved away in the same statement.
        const std::string gName = g.name();
        *tree.addSubProperties(gName) = std::move(g);
    }
}

/// The captured messages of exactly this level, as "category|text".
inline std::vector<std::string> categorisedMessages(const ScopedLogCapture& log, int level)
{
    std::vector<std::string> result;
    // Category "io" and text "bad block" give "io|bad block", so one comparison of the list checks
    // category, text and order together.
    for (const Log::Message& m : log.messages(level))
        result.push_back(m.category + "|" + m.text);
    return result;
}
}    // namespace Revududu::Testing
