#pragma once

#include "platform/data/Data.h"
#include "platform/data/UpdateBatch.h"

#include <Eigen/Core>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Revududu
{
/// A triangle mesh: vertices in its local frame (millimetres, single precision as hosts store
/// them), triangles as three vertex indices, and optional per-face labels, per-vertex colours
/// and per-half-edge colours (three per face, in the face's vertex order).
///
/// matrix() maps the local frame to world (matrixConvention() 1). A copy is independent.
/// Vertex edits between beginUpdate() and endUpdate() announce one signalDataChanged at the
/// end; edits outside a bracket announce each.
class Mesh : public Data
{
public:
    using Face = std::array<std::uint32_t, 3>;

    explicit Mesh(std::string name = "");
    Mesh(const Mesh& other);
    ~Mesh() override;

    DataKind kind() const override { return DataKind::Mesh; }
    int matrixConvention() const override { return 1; }
    /// The world bounding box of the vertices.
    Geometry::AlignedBox bounds() const override;
    /// The bounding box of the vertices in the local frame.
    Geometry::AlignedBox boundsLocal() const;

    int numberOfVertices() const { return int(m_vertices.size()); }
    Eigen::Vector3d vertex(int i) const { return m_vertices[std::size_t(i)].cast<double>(); }
    void setVertex(int i, const Eigen::Vector3d& p)
    {
        keepPositionsOfOwedNormals();
        m_vertices[std::size_t(i)] = p.cast<float>();
        changed();
    }
    int addVertex(const Eigen::Vector3d& p);

    /// Replaces every vertex and face at once, announced as one change, as a surface extracted
    /// by the million is handed over; normals, face labels and colours go. False, and nothing
    /// changed, when a face names a vertex the list does not hold.
    bool setGeometry(std::vector<Eigen::Vector3f> vertices, std::vector<Face> faces);

    int numberOfFaces() const { return int(m_faces.size()); }
    const Face& faceVertices(int f) const { return m_faces[std::size_t(f)]; }
    /// Appends a triangle; false (and nothing added) when an index is not a vertex.
    bool addFace(const Face& face);

    /// True when the faces close up: every edge lies in exactly two faces, which run along it
    /// in opposite directions (so the surface is consistently oriented), and no face repeats a
    /// vertex. A mesh without faces is not watertight. With `byPosition`, vertices at the same
    /// local position count as one vertex, as in a triangle soup read from an STL file.
    bool isWatertight(bool byPosition = false) const;

    bool hasFaceLabels() const { return !m_faceLabels.empty(); }
    std::uint32_t faceLabel(int f) const { return hasFaceLabels() ? m_faceLabels[std::size_t(f)] : 0; }
    /// Sets one face's label (all others start at 0); announces the change unless `silent`.
    void setFaceLabel(int f, std::uint32_t label, bool silent = false);

    /// How computeVertexNormals() weighs the faces around a vertex.
    enum VertexNormalWeighting : int
    {
        /// Every face counts alike.
        UniformWeights = 0,
        /// Faces count by their area.
        FaceAreaWeights = 1,
        /// Max's weights, the face's corner sine over the product of its two edge lengths
        /// there: exact for vertices on a sphere (N. Max, J. Graphics Tools 4(2), 1999).
        EdgeLengthWeights = 2,
        /// Faces count by their corner angle at the vertex (Thürmer and Wüthrich, J. Graphics
        /// Tools 3(1), 1998): independent of how a surface is cut into triangles.
        CornerAngleWeights = 3,
    };

    /// Stores the unit normal of every face, from its corners in order (counter-clockwise seen
    /// from the front); a face without area gets the zero vector. Announced as a change.
    void computeFaceNormals();
    /// Stores the unit normal of every vertex, the sum of the unit normals of its faces weighted
    /// as `weighting` (a VertexNormalWeighting; any other value weighs uniformly) says; a vertex
    /// without faces of area gets the zero vector. Announced as a change.
    void computeVertexNormals(int weighting);
    /// computeFaceNormals() and computeVertexNormals(weighting) in one pass over the faces.
    void computeNormals(int weighting);
    /// Normals in the local frame, as last computed; adding vertices or faces drops them.
    ///
    /// The vertex normals (and the face normals of computeNormals) are worked out when first
    /// read (or before vertices are added), from the positions the mesh had when they were
    /// asked for: a mesh that is moved and asked for normals again and again pays only for the
    /// normals someone reads.
    /// Reading them is safe from several threads at once: while they are owed, the answers of
    /// hasFaceNormals() and hasVertexNormals() come from the faces and vertices, which the
    /// working out does not touch.
    bool hasFaceNormals() const { return pendingFaceNormals() ? !m_faces.empty() : !m_faceNormals.empty(); }
    Eigen::Vector3d faceNormal(int f) const
    {
        settleNormals();
        return m_faceNormals[std::size_t(f)].cast<double>();
    }
    bool hasVertexNormals() const { return pendingNormals() ? !m_vertices.empty() : !m_vertexNormals.empty(); }
    Eigen::Vector3d vertexNormal(int i) const
    {
        settleNormals();
        return m_vertexNormals[std::size_t(i)].cast<double>();
    }

    bool hasVertexColors() const { return !m_vertexColors.empty(); }
    /// The RGBA colour of vertex i; (0, 0, 0, 0) for a vertex that was given none.
    Eigen::Vector4f vertexColor(int i) const;
    void setVertexColor(int i, const Eigen::Vector4f& rgba);

    bool hasHalfedgeColors() const { return !m_halfedgeColors.empty(); }
    /// The colour of the corner of face `face` at vertex `vertexIndex`; white when unset.
    Eigen::Vector4f halfedgeColor(int vertexIndex, int face) const;
    void setHalfedgeColor(int vertexIndex, int face, const Eigen::Vector4f& rgba);
    /// Every half-edge colour, three per face in the face's vertex order; empty when unset.
    const std::vector<Eigen::Vector4f>& halfedgeColors() const { return m_halfedgeColors; }
    /// Replaces every half-edge colour (three per face, or none); false, and nothing changed,
    /// for another count.
    bool setHalfedgeColors(std::vector<Eigen::Vector4f> colors);

    void beginUpdate() { m_updates.begin(); }
    void endUpdate() { m_updates.end(); }

private:
    void changed() { m_updates.changed(); }
    int cornerOf(int vertexIndex, int face) const;
    void accumulateNormals(const std::vector<Eigen::Vector3f>& positions, int weighting, bool storeFaceNormals) const;
    void requestNormals(int weighting, bool faceNormals);
    bool pendingNormals() const { return m_pendingNormals.load(std::memory_order_acquire) != noPendingNormals; }
    bool pendingFaceNormals() const
    {
        const int pending = m_pendingNormals.load(std::memory_order_acquire);
        return pending != noPendingNormals && (pending & 1) != 0;
    }
    void settleNormals() const
    {
        if (pendingNormals())
            computePendingNormals();
    }
    void computePendingNormals() const;
    /// Before the first vertex moves while normals are owed: they are of the positions before,
    /// kept aside (a copy, far cheaper than the normals) in case they are read before the next
    /// request makes them moot.
    void keepPositionsOfOwedNormals()
    {
        if (pendingNormals() && m_owedNormalsPositions.empty())
            m_owedNormalsPositions = m_vertices;
    }

    // The normals asked for and not yet worked out: the weighting times two, plus one when
    // the face normals come along.
    static constexpr int noPendingNormals = -1;

    std::vector<Eigen::Vector3f> m_vertices;
    std::vector<Face> m_faces;
    std::vector<std::uint32_t> m_faceLabels;
    std::vector<Eigen::Vector4f> m_vertexColors;
    std::vector<Eigen::Vector4f> m_halfedgeColors;
    mutable std::vector<Eigen::Vector3f> m_faceNormals;
    mutable std::vector<Eigen::Vector3f> m_vertexNormals;
    // The positions the owed normals are of, once the vertices moved since they were asked for;
    // empty otherwise.
    mutable std::vector<Eigen::Vector3f> m_owedNormalsPositions;
    mutable std::atomic<int> m_pendingNormals{noPendingNormals};
    mutable std::mutex m_normalsMutex;
    UpdateBatch m_updates{signalDataChanged};
};
}    // namespace Revududu
