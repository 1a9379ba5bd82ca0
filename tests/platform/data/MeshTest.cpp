/*
 * Checks a triangle mesh: editing, copying, bounds, normals, colours and the watertight test.
 * Local helpers build small meshes, the tests change them through public calls, and the results
 * are compared with values known beforehand or with a second calculation. Several tests count the
 * data-changed signal to see when an edit is announced. Most of the work goes into normals, which
 * a compute call requests and a later read delivers. The tests fix which positions those normals
 * belong to, which edits drop them, and what copies and parallel readers get, so the order of
 * request, edit and read matters in them.
 */
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace Revududu;

namespace
{
// A right triangle with legs 1 and 2 in the plane z = 0. The unequal legs let the bounds tests
// tell x from y, and with vertices 0 to 2 only, index 3 is the first invalid one.
Mesh triangle()
{
    Mesh m("tri");
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 2, 0});
    m.addFace({0, 1, 2});
    return m;
}
}    // namespace

TEST(MeshTest, UpdateBracketAnnouncesOnce)
{
    Mesh m = triangle();
    int changes = 0;
    m.signalDataChanged.connect([&] { ++changes; });
    m.beginUpdate();
    // Three edits inside the bracket. Each would announce by itself outside it, so the count must
    // stay 0 here and rise by just one at endUpdate.
    for (int i = 0; i < m.numberOfVertices(); ++i)
        m.setVertex(i, m.vertex(i) * 2.0);
    EXPECT_EQ(changes, 0);
    m.endUpdate();
    EXPECT_EQ(changes, 1);
    m.setVertex(0, {1, 1, 1});
    EXPECT_EQ(changes, 2) << "an edit outside a bracket announces at once";
    m.beginUpdate();
    m.endUpdate();
    EXPECT_EQ(changes, 2) << "an empty bracket announces nothing";
}

TEST(MeshTest, CopyIsIndependentAndKeepsEverything)
{
    Mesh m = triangle();
    m.setFaceLabel(0, 7);
    // Colours one halfedge only, so that the copy can be asked both for a stored colour and for
    // one never set; the latter reads opaque white, unlike an unset vertex colour, which reads all
    // zeros.
    m.setHalfedgeColor(2, 0, {1, 0, 0, 1});
    // The factor also doubles the bottom right entry, so this is no plain scaling by 2. That does
    // no harm here, as the matrix is only compared and never applied to points.
    m.setMatrixToWorld(Eigen::Matrix4d::Identity() * 2.0);

    Mesh copy(m);
    EXPECT_EQ(copy.name(), "tri");
    EXPECT_EQ(copy.faceLabel(0), 7u);
    EXPECT_EQ(copy.halfedgeColor(2, 0), Eigen::Vector4f(1, 0, 0, 1));
    EXPECT_EQ(copy.halfedgeColor(0, 0), Eigen::Vector4f(1, 1, 1, 1));
    EXPECT_EQ(copy.matrixToWorld(), m.matrixToWorld());
    // Writing to the copy must leave the source's vertex 1 at (1, 0, 0), which shows that the two
    // share no vertex storage that an edit can reach.
    copy.setVertex(1, {5, 5, 5});
    EXPECT_EQ(m.vertex(1), Eigen::Vector3d(1, 0, 0));
}

TEST(MeshTest, BoundsAreInWorldAndFacesMustUseVertices)
{
    Mesh m = triangle();
    // The right factor acts first: scale by 2, then shift by 10 in x. The local maximum (1, 2, 0)
    // becomes (2, 4, 0) and then (12, 4, 0); the other order would give x = 22.
    Eigen::Affine3d toWorld = Eigen::Translation3d(10, 0, 0) * Eigen::Scaling(2.0);
    m.setMatrixToWorld(toWorld.matrix());
    EXPECT_EQ(m.boundsLocal().max(), Eigen::Vector3d(1, 2, 0));
    EXPECT_EQ(m.bounds().min(), Eigen::Vector3d(10, 0, 0));
    EXPECT_EQ(m.bounds().max(), Eigen::Vector3d(12, 4, 0));
    // Vertices are numbered 0 to 2, so index 3 names none. The face is refused through the return
    // value and the face count stays 1.
    EXPECT_FALSE(m.addFace({0, 1, 3}));
    EXPECT_EQ(m.numberOfFaces(), 1);
}

TEST(MeshTest, SetGeometryReplacesEverythingAtOnceOrNothing)
{
    Mesh m = triangle();
    // Fills labels, colours and normals first, so that the later checks can tell data that was
    // dropped from data that never existed.
    m.setFaceLabel(0, 7);
    m.setVertexColor(1, {1, 0, 0, 1});
    m.setHalfedgeColor(2, 0, {0, 1, 0, 1});
    m.computeNormals(Mesh::UniformWeights);
    int changes = 0;
    m.signalDataChanged.connect([&] { ++changes; });

    // The face names vertex 2 but only two vertices are given. The whole call must fail before
    // touching anything: no signal, the three old vertices, and the old label still there.
    EXPECT_FALSE(m.setGeometry({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(m.numberOfVertices(), 3);
    EXPECT_EQ(m.faceLabel(0), 7u);

    // Both lists are replaced in one call, so the observer hears of it once and never sees new
    // faces beside old vertices.
    ASSERT_TRUE(m.setGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.numberOfVertices(), 4);
    EXPECT_EQ(m.vertex(3), Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(m.numberOfFaces(), 2);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(m.faceVertices(1), (Mesh::Face{0, 1, 3}));
    // What belonged to the old vertices and faces is gone.
    EXPECT_FALSE(m.hasFaceLabels());
    EXPECT_FALSE(m.hasVertexColors());
    EXPECT_FALSE(m.hasHalfedgeColors());
    EXPECT_FALSE(m.hasFaceNormals());
    EXPECT_FALSE(m.hasVertexNormals());
}

namespace
{
// The corner of a cube at the origin: three square faces, the one in the plane z = 0 cut into
// two triangles at the corner and the others into one triangle each at the corner.
Mesh cubeCorner()
{
    // Faces 0 and 1 form the split square, face 2 lies in y = 0 and face 3 in x = 0. The normal
    // tests rely on this numbering.
    Mesh m("corner");
    m.addVertex({0, 0, 0});    // 0: the corner
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addVertex({0, 0, 1});
    m.addVertex({1, 1, 0});
    // The corner order sets the sign: (1, 1, 0) cross (1, 0, 0) is (0, 0, -1), pointing out of the
    // cube. Swapping two corners would turn the normal inward.
    m.addFace({0, 4, 1});    // z = 0, normal -z, two triangles at the corner
    m.addFace({0, 2, 4});
    m.addFace({0, 1, 3});    // y = 0, normal -y
    m.addFace({0, 3, 2});    // x = 0, normal -x
    return m;
}
}    // namespace

TEST(MeshTest, FaceNormalsFollowTheCornerOrderAndDegenerateFacesGetZero)
{
    Mesh m = cubeCorner();
    // Becomes vertex 5, on the x axis with vertices 0 and 1, so the next face, number 4, has a
    // cross product of zero.
    m.addVertex({2, 0, 0});
    m.addFace({0, 1, 5});    // collinear corners: no area
    m.computeFaceNormals();
    ASSERT_TRUE(m.hasFaceNormals());
    EXPECT_TRUE(m.faceNormal(0).isApprox(Eigen::Vector3d(0, 0, -1)));
    EXPECT_TRUE(m.faceNormal(2).isApprox(Eigen::Vector3d(0, -1, 0)));
    EXPECT_TRUE(m.faceNormal(3).isApprox(Eigen::Vector3d(-1, 0, 0)));
    // Compared exactly: dividing the zero cross product by its length would give NaN, which equals
    // nothing and would fail here.
    EXPECT_EQ(m.faceNormal(4), Eigen::Vector3d::Zero());
}

TEST(MeshTest, VertexNormalsWeighFacesAsAsked)
{
    Mesh m = cubeCorner();
    // The three outward normals -x, -y and -z, weighed alike, sum to (-1, -1, -1); this is that
    // sum at unit length.
    const Eigen::Vector3d diagonal = -Eigen::Vector3d::Ones().normalized();
    // Corner angles: the split face has two corners of 45°, the others one of 90° each, so the
    // angle-weighted normal does not see the cut.
    m.computeVertexNormals(Mesh::CornerAngleWeights);
    EXPECT_LT((m.vertexNormal(0) - diagonal).norm(), 1e-6);
    // Counted alike, the two triangles of the cut face pull the normal towards -z.
    m.computeVertexNormals(Mesh::UniformWeights);
    // Four faces meet at the corner: (0, 0, -1) twice, (0, -1, 0) and (-1, 0, 0) add up to (-1,
    // -1, -2).
    EXPECT_LT((m.vertexNormal(0) - Eigen::Vector3d(-1, -1, -2).normalized()).norm(), 1e-6);
    // By area, the cut face (two triangles of 1/2) weighs twice each other one (1/2).
    m.computeVertexNormals(Mesh::FaceAreaWeights);
    EXPECT_LT((m.vertexNormal(0) - Eigen::Vector3d(-1, -1, -2).normalized()).norm(), 1e-6);
}

// Obtuse corners (150° at the origin in the first face) and slivers, in faces of very different
// sizes: each corner counts its face's unit normal by its own angle.
TEST(MeshTest, CornerAngleWeightsFollowObtuseAndSliverCorners)
{
    Mesh m("fan");
    const Eigen::Vector3d points[] = {{0, 0, 0},       {1, 0, 0.2},      {-0.9, 0.4, 0.1}, {-0.3, -2, 0.7},
                                      {5, 1e-4, 0.3}, {0.2, 0.1, -1.5}};
    for (const Eigen::Vector3d& p : points)
        m.addVertex(p);
    // The first three faces close a fan around vertex 0. The others give the remaining vertices
    // corners of their own, and vertex 5 belongs to a single face.
    const std::uint32_t faces[][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 4, 0}, {4, 3, 1}, {5, 2, 1}};
    for (const auto& f : faces)
        m.addFace({f[0], f[1], f[2]});
    m.computeVertexNormals(Mesh::CornerAngleWeights);

    // A plain second calculation to compare with: one sum per vertex, starting at zero, to which
    // each face adds its share at its three corners.
    std::vector<Eigen::Vector3d> sums(std::size(points), Eigen::Vector3d::Zero());
    for (const auto& f : faces)
    {
        const Eigen::Vector3d corners[3] = {m.vertex(int(f[0])), m.vertex(int(f[1])), m.vertex(int(f[2]))};
        // Normalized before weighing, so that the size of a face has no say and only the corner
        // angle counts.
        const Eigen::Vector3d unit = (corners[1] - corners[0]).cross(corners[2] - corners[0]).normalized();
        for (int k = 0; k < 3; ++k)
        {
            // The modulo walks the corners in a ring: for k = 2 the next one is 0 and the previous
            // one is 1.
            const Eigen::Vector3d toNext = corners[(k + 1) % 3] - corners[k];
            const Eigen::Vector3d toPrevious = corners[(k + 2) % 3] - corners[k];
            // The cross product's length and the dot product give the angle by atan2 over the
            // whole range 0 to 180°. It stays accurate for very small and very wide angles, where
            // an arc cosine loses digits, and needs no unit edge vectors.
            sums[f[k]] += std::atan2(toNext.cross(toPrevious).norm(), toNext.dot(toPrevious)) * unit;
        }
    }
    for (std::size_t i = 0; i < sums.size(); ++i)
        EXPECT_LT((m.vertexNormal(int(i)) - sums[i].normalized()).norm(), 1e-7) << "vertex " << i;
}

TEST(MeshTest, OnePassNormalsEqualTheSeparateOnes)
{
    Mesh separate = cubeCorner();
    separate.computeFaceNormals();
    separate.computeVertexNormals(Mesh::CornerAngleWeights);
    Mesh onePass = cubeCorner();
    onePass.computeNormals(Mesh::CornerAngleWeights);
    // Asserted rather than expected, so that the loops below do not read normals that are not
    // there.
    ASSERT_TRUE(onePass.hasFaceNormals() && onePass.hasVertexNormals());
    // Exact equality, without a tolerance: both ways must run the same arithmetic in the same
    // order, not merely come close.
    for (int f = 0; f < separate.numberOfFaces(); ++f)
        EXPECT_EQ(onePass.faceNormal(f), separate.faceNormal(f)) << "face " << f;
    for (int i = 0; i < separate.numberOfVertices(); ++i)
        EXPECT_EQ(onePass.vertexNormal(i), separate.vertexNormal(i)) << "vertex " << i;
}

namespace
{
// Reads the normals one by one through a const reference. For a mesh whose normals are still owed,
// this read is what makes it work them out, so when it is called matters to the tests below.
std::vector<Eigen::Vector3d> vertexNormals(const Mesh& m)
{
    std::vector<Eigen::Vector3d> normals;
    for (int i = 0; i < m.numberOfVertices(); ++i)
        normals.push_back(m.vertexNormal(i));
    return normals;
}

std::vector<Eigen::Vector3d> faceNormals(const Mesh& m)
{
    std::vector<Eigen::Vector3d> normals;
    for (int f = 0; f < m.numberOfFaces(); ++f)
        normals.push_back(m.faceNormal(f));
    return normals;
}
}    // namespace

// Normals are worked out when first read; what is read must be what computing them at once gave.
TEST(MeshTest, NormalsAreOfThePositionsTheMeshHadWhenAsked)
{
    // The reference: normals requested and read with no edit in between.
    Mesh atOnce = cubeCorner();
    atOnce.computeNormals(Mesh::CornerAngleWeights);
    const std::vector<Eigen::Vector3d> vertexExpected = vertexNormals(atOnce);
    const std::vector<Eigen::Vector3d> faceExpected = faceNormals(atOnce);

    Mesh moved = cubeCorner();
    moved.computeNormals(Mesh::CornerAngleWeights);
    // Copied between the request and the first read, and before the move, so the copy takes over a
    // request that has not been served yet.
    const Mesh copy(moved);
    // Vertex 4 belongs to faces 0 and 1. Normals taken from the new position would differ from the
    // expected ones, so a late calculation from the wrong positions shows up.
    moved.setVertex(4, {3, 1, 2});
    EXPECT_EQ(vertexNormals(moved), vertexExpected) << "normals are not recomputed by moving a vertex";
    EXPECT_EQ(faceNormals(moved), faceExpected);
    Mesh grown = cubeCorner();
    grown.computeNormals(Mesh::CornerAngleWeights);
    // The new vertex has no normal, so the set of vertex normals is no longer complete and is
    // dropped; the faces are unchanged and keep theirs.
    grown.addVertex({7, 7, 7});
    EXPECT_EQ(faceNormals(grown), faceExpected) << "adding a vertex keeps the face normals";
    EXPECT_FALSE(grown.hasVertexNormals());
    EXPECT_EQ(vertexNormals(copy), vertexExpected) << "a copy owes the same normals";
    EXPECT_EQ(faceNormals(copy), faceExpected);

    // Moved and asked again and again, as a deformed mesh is: the normals read are of the
    // positions at the last request, also in a copy made after a move; a move after the
    // request does not reach them.
    Mesh cycled = cubeCorner();
    // The first pass requests at (1, 1, 0) and moves to (5, 1, 2). The second requests at (5, 1,
    // 2) and moves to (4, 1, 2). So (5, 1, 2) is the position that counts, and askedLast is built
    // to match it.
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(5, 1, 2), Eigen::Vector3d(4, 1, 2)})
    {
        cycled.computeNormals(Mesh::CornerAngleWeights);
        cycled.setVertex(4, p);
    }
    const Mesh cycledCopy(cycled);
    cycled.setVertex(4, {9, 9, 9});
    Mesh askedLast = cubeCorner();
    askedLast.setVertex(4, {5, 1, 2});
    askedLast.computeNormals(Mesh::CornerAngleWeights);
    EXPECT_EQ(vertexNormals(cycled), vertexNormals(askedLast));
    EXPECT_EQ(faceNormals(cycled), faceNormals(askedLast));
    EXPECT_EQ(vertexNormals(cycledCopy), vertexNormals(askedLast));
    cycled.addVertex({7, 7, 7});
    EXPECT_EQ(faceNormals(cycled), faceNormals(askedLast)) << "adding a vertex works out the owed normals first";

    // The second request changes only the weights of the vertex normals. It must not cancel the
    // face normals from the first, and the vertex normal must be the uniform one, (-1, -1, -2) at
    // unit length.
    Mesh reweighed = cubeCorner();
    reweighed.computeNormals(Mesh::CornerAngleWeights);
    reweighed.computeVertexNormals(Mesh::UniformWeights);
    ASSERT_TRUE(reweighed.hasFaceNormals()) << "the face normals asked for first are still owed";
    EXPECT_EQ(faceNormals(reweighed), faceExpected);
    EXPECT_LT((reweighed.vertexNormal(0) - Eigen::Vector3d(-1, -1, -2).normalized()).norm(), 1e-6);

    // With no vertices and no faces there is nothing to hold, so neither kind of normal counts as
    // present, even after a request.
    Mesh empty;
    empty.computeNormals(Mesh::CornerAngleWeights);
    EXPECT_FALSE(empty.hasFaceNormals());
    EXPECT_FALSE(empty.hasVertexNormals());
    Mesh pointsOnly("points");
    pointsOnly.addVertex({1, 2, 3});
    // Vertices without faces do get normals, but with nothing to add up they are zero vectors, not
    // NaN.
    pointsOnly.computeNormals(Mesh::CornerAngleWeights);
    EXPECT_FALSE(pointsOnly.hasFaceNormals());
    ASSERT_TRUE(pointsOnly.hasVertexNormals());
    EXPECT_EQ(pointsOnly.vertexNormal(0), Eigen::Vector3d::Zero());
}

TEST(MeshTest, NormalsReadFromManyThreadsAtOnceAgree)
{
    // A wavy sheet, large enough that working out its normals takes a while.
    Mesh sheet("sheet");
    const int side = 120;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            sheet.addVertex({0.5 * i, 0.5 * j, std::sin(0.2 * i) * std::cos(0.3 * j)});
    // Stops one short of the last row and column, since each cell reaches to the next one. That
    // gives 119 × 119 cells and 28322 triangles.
    for (std::uint32_t j = 0; j + 1 < side; ++j)
        for (std::uint32_t i = 0; i + 1 < side; ++i)
        {
            // Index of the cell's first vertex, rows being stored one after another. For i = 0, j
            // = 1 it is 120, and the other three corners are 121, 240 and 241.
            const std::uint32_t a = j * side + i;
            sheet.addFace({a, a + 1, a + side});
            sheet.addFace({a + 1, a + side + 1, a + side});
        }
    sheet.computeNormals(Mesh::CornerAngleWeights);
    // The expected normals are read from a copy, so that the mesh shared by the threads is not
    // itself read before they start.
    Mesh reference(sheet);
    const std::vector<Eigen::Vector3d> expected = vertexNormals(reference);

    // Half of the readers copy the mesh while the others may be working its normals out: a
    // copy must owe or hold whole normals, never half-written ones.
    std::vector<std::vector<Eigen::Vector3d>> read(6);
    std::vector<std::thread> readers;
    // Each thread writes to its own element of the result list, which has its full size already,
    // so the references stay valid. Odd readers copy the mesh first, even ones read it directly.
    for (std::size_t r = 0; r < read.size(); ++r)
        readers.emplace_back([&sheet, &normals = read[r], copies = r % 2 == 1] {
            normals = copies ? vertexNormals(Mesh(sheet)) : vertexNormals(sheet);
        });
    // All threads must have ended before their results are compared, and before the locals they
    // refer to go out of scope.
    for (std::thread& reader : readers)
        reader.join();
    for (const std::vector<Eigen::Vector3d>& normals : read)
        EXPECT_EQ(normals, expected);
}

TEST(MeshTest, EdgeLengthWeightsGiveTheSphereNormal)
{
    // A vertex on the unit sphere with irregular neighbours on the sphere around it.
    Mesh m("cap");
    // On a unit sphere around the origin the normal at a point is the point itself, so this vector
    // serves both as vertex 0 and as the expected result.
    const Eigen::Vector3d apex = Eigen::Vector3d(0.3, -0.2, 1.0).normalized();
    m.addVertex(apex);
    const double angles[] = {0.0, 1.1, 2.0, 3.4, 4.1, 5.5};
    const double tilts[] = {0.30, 0.45, 0.25, 0.5, 0.35, 0.4};
    for (int k = 0; k < 6; ++k)
        m.addVertex(Eigen::Vector3d(std::sin(tilts[k]) * std::cos(angles[k]), std::sin(tilts[k]) * std::sin(angles[k]),
                                    std::cos(tilts[k])));
    // A closed fan around the apex. The modulo joins the last neighbour to the first: k = 5 gives
    // the face 0, 6, 1.
    for (std::uint32_t k = 0; k < 6; ++k)
        m.addFace({0, 1 + k, 1 + (k + 1) % 6});
    m.computeVertexNormals(Mesh::EdgeLengthWeights);
    EXPECT_LT((m.vertexNormal(0) - apex).norm(), 1e-6);
    m.computeVertexNormals(Mesh::UniformWeights);
    // A control: uniform weights must miss the sphere normal clearly, otherwise the check above
    // would pass with nearly any weighting.
    EXPECT_GT((m.vertexNormal(0) - apex).norm(), 1e-3) << "the check can tell the weightings apart";
}

TEST(MeshTest, NormalsAreKeptByCopiesAndDroppedByNewFaces)
{
    Mesh m = cubeCorner();
    int changes = 0;
    m.signalDataChanged.connect([&] { ++changes; });
    // Each of the two calls would otherwise be free to announce by itself; the bracket merges them
    // into one signal.
    m.beginUpdate();
    m.computeFaceNormals();
    m.computeVertexNormals(Mesh::CornerAngleWeights);
    m.endUpdate();
    EXPECT_EQ(changes, 1);
    const Mesh copy(m);
    EXPECT_TRUE(copy.hasFaceNormals());
    EXPECT_TRUE(copy.hasVertexNormals());
    EXPECT_EQ(copy.vertexNormal(0), m.vertexNormal(0));
    m.addFace({1, 2, 3});
    EXPECT_FALSE(m.hasFaceNormals());
    EXPECT_FALSE(m.hasVertexNormals());
    // Requested again because the new face has just dropped them; without this, the last check
    // would hold even if adding a vertex dropped nothing.
    m.computeVertexNormals(Mesh::CornerAngleWeights);
    m.addVertex({5, 5, 5});
    EXPECT_FALSE(m.hasVertexNormals());
}

namespace
{
// A tetrahedron with outward faces, plus a change made to it.
Mesh tetrahedron(const std::function<void(std::vector<Mesh::Face>&, std::vector<Eigen::Vector3d>&)>& change = {})
{
    std::vector<Eigen::Vector3d> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The windings agree, so neighbours run along a shared edge in opposite directions: edge 0–1
    // goes from 1 to 0 in the first face and from 0 to 1 in the second.
    std::vector<Mesh::Face> faces{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    // Calling an empty std::function throws, so the default argument has to be skipped here.
    if (change)
        change(faces, vertices);
    Mesh m;
    for (const Eigen::Vector3d& v : vertices)
        m.addVertex(v);
    for (const Mesh::Face& f : faces)
        m.addFace(f);
    return m;
}

// The tetrahedron as a triangle soup: every face with vertices of its own.
Mesh tetrahedronSoup()
{
    const Mesh closed = tetrahedron();
    Mesh soup;
    for (int f = 0; f < closed.numberOfFaces(); ++f)
    {
        // Each corner is added as a new vertex and its index stored, which makes 12 vertices for 4
        // faces. Neighbouring faces then share positions but no indices.
        Mesh::Face face{};
        for (int k = 0; k < 3; ++k)
            face[std::size_t(k)] = std::uint32_t(soup.addVertex(closed.vertex(int(closed.faceVertices(f)[std::size_t(k)]))));
        soup.addFace(face);
    }
    return soup;
}
}    // namespace

TEST(MeshTest, WatertightMeansEveryEdgeInTwoOppositeFaces)
{
    struct Case
    {
        const char* name;
        Mesh mesh;
        bool watertight;
        bool watertightByPosition;
    };
    // The two flags are the results expected when vertices are matched by index and by position.
    // They differ for the soup alone, where only equal positions join the faces.
    const Case cases[] = {
        {"closed tetrahedron", tetrahedron(), true, true},
        {"one face missing", tetrahedron([](auto& faces, auto&) { faces.pop_back(); }), false, false},
        {"one face turned", tetrahedron([](auto& faces, auto&) { std::swap(faces[3][1], faces[3][2]); }), false, false},
        {"one face twice",
         tetrahedron([](auto& faces, auto&) { faces.push_back(faces[0]); }), false, false},
        {"an edge in four faces",
         tetrahedron([](auto& faces, auto& vertices) {
             // A second tetrahedron glued to the first along edge 1–2 only.
             vertices.push_back({1, 1, 1});
             vertices.push_back({2, 2, 0});
             // Edge 1–2 is now used twice in each direction, so the directions balance, and every
             // other edge has its two faces. Only the rule of exactly two faces per edge rejects
             // this mesh.
             faces.push_back({1, 4, 2});
             faces.push_back({2, 4, 5});
             faces.push_back({1, 5, 4});
             faces.push_back({1, 2, 5});
         }),
         false, false},
        {"a face with a repeated vertex", tetrahedron([](auto& faces, auto&) { faces.push_back({0, 0, 1}); }), false,
         false},
        {"triangle soup", tetrahedronSoup(), false, true},
        {"no faces", Mesh(), false, false},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.mesh.isWatertight(false), test.watertight) << test.name;
        EXPECT_EQ(test.mesh.isWatertight(true), test.watertightByPosition) << test.name;
    }
}

TEST(MeshTest, AVertexWithoutColourReadsTransparentBlack)
{
    Mesh m = triangle();
    EXPECT_EQ(m.vertexColor(0), Eigen::Vector4f::Zero());
    // The first colour set brings colours to the mesh as a whole, yet its neighbours must go on
    // reading zero, as must a vertex added afterwards.
    m.setVertexColor(1, {0.2f, 0.4f, 0.6f, 1.f});
    EXPECT_EQ(m.vertexColor(0), Eigen::Vector4f::Zero());
    EXPECT_EQ(m.vertexColor(1), Eigen::Vector4f(0.2f, 0.4f, 0.6f, 1.f));
    m.addVertex({3, 3, 3});
    EXPECT_EQ(m.vertexColor(3), Eigen::Vector4f::Zero());
}
