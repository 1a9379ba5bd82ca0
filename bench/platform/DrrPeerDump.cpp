// Writes the synthetic CT of the CT benchmarks' vertebra and our radiographs of it in the
// scene's two frames, with each frame's geometry in the terms of plastimatch's drr, so that
// drr_against_plastimatch.py can hold our radiographs against plastimatch's.
//
//   drr_peer_dump OUT_DIR
//
// The frames are the scene's two, then the same two with pixels four times finer (1024²), on
// which a caster that takes the voxels as boxes aliases less. OUT_DIR receives ct.nii (the CT,
// float, NIfTI-1 through the host's writer: its affine puts the voxels where our world, LPS,
// has them), drr-<i>.f32 (frame i's radiograph: height rows of width little-endian floats, row
// j holding pixels (0..width-1, j), the integral of the CT's values per mm along each ray in
// mm) and geometry.json:
//
//   volume: file, dims, pixelToWorld (4×4 rows, voxel index to world mm), centre (mm)
//   frames[i]: drr, width, height, matrix (3×4 rows, world to homogeneous pixel index),
//     volumeCentrePixel (where the matrix puts the volume centre) and the frame's geometry
//     as plastimatch takes it: source, isocenter, normal, viewUp, sad, sid, detectorCentre,
//     pixelSpacing (column, row; mm), imageCentre (column, row; pixel index of the foot of
//     the source on the detector).
//
// The matrix P = K·[R | −R·source] is split into the upper triangular K (focal lengths in
// pixels, principal point) and the rotation R, whose rows are the direction of growing
// column index, of growing row index and of the rays. Plastimatch places the source at
// isocenter + sad·normal, so its normal is the reverse of the ray axis, and its view-up points
// to the detector's top row (row 0), the reverse of the row axis; its columns then grow along
// normal × (−view-up), which is our column axis for any frame that is not mirrored. The matrix
// fixes only the ratio of source-to-detector distance to pixel spacing: the dump takes the
// scene's 1000 mm, and the isocenter at the foot of the volume centre on the central ray.
#include "bench/platform/VertebraCtScene.h"
#include "platform/algo/NiftiIoAlgorithm.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
constexpr double sourceToDetector = 1000.0;
constexpr int finerPixels = 4;

struct PlastimatchView
{
    Eigen::Vector3d source, isocenter, normal, viewUp, detectorCentre;
    double sad = 0.0;
    Eigen::Vector2d pixelSpacing, imageCentre;
};

/// The frame's geometry as plastimatch's drr takes it, the isocenter on the central ray at
/// the depth of `target`; none, with the reason, for geometries plastimatch cannot express.
std::optional<PlastimatchView> plastimatchView(const FrameProjection& frame, const Eigen::Vector3d& target,
                                               std::string& why)
{
    if (!frame.perspective())
    {
        why = "plastimatch's drr casts perspective rays only";
        return std::nullopt;
    }
    // Scaled so that the third row is the unit ray axis; its sign already gives the points
    // before the source a positive depth.
    const FrameProjection::Matrix34 p = frame.matrix / frame.matrix.row(2).head<3>().norm();
    const Eigen::Vector3d axis = p.row(2).head<3>().transpose();
    const Eigen::Vector3d m0 = p.row(0).head<3>().transpose();
    const Eigen::Vector3d m1 = p.row(1).head<3>().transpose();
    const double rowCentre = m1.dot(axis);
    Eigen::Vector3d down = m1 - rowCentre * axis;
    const double rowFocal = down.norm();
    down /= rowFocal;
    const double columnCentre = m0.dot(axis);
    const double skew = m0.dot(down);
    Eigen::Vector3d across = m0 - columnCentre * axis - skew * down;
    const double columnFocal = across.norm();
    across /= columnFocal;
    if (std::abs(skew) > 1e-9 * columnFocal)
    {
        why = "the pixel axes are skewed";
        return std::nullopt;
    }
    if (across.cross(down).dot(axis) < 0.0)
    {
        why = "the frame is mirrored";
        return std::nullopt;
    }
    PlastimatchView view;
    view.source = frame.source();
    view.sad = (target - view.source).dot(axis);
    view.isocenter = view.source + view.sad * axis;
    view.normal = -axis;
    view.viewUp = -down;
    view.detectorCentre = view.source + sourceToDetector * axis;
    view.pixelSpacing = Eigen::Vector2d(sourceToDetector / columnFocal, sourceToDetector / rowFocal);
    view.imageCentre = Eigen::Vector2d(columnCentre, rowCentre);
    return view;
}

template <class Derived>
nlohmann::json rowsOf(const Eigen::MatrixBase<Derived>& m)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int r = 0; r < m.rows(); ++r)
    {
        nlohmann::json row = nlohmann::json::array();
        for (int c = 0; c < m.cols(); ++c)
            row.push_back(m(r, c));
        rows.push_back(row);
    }
    return rows;
}

template <class Derived>
nlohmann::json vectorOf(const Eigen::MatrixBase<Derived>& v)
{
    nlohmann::json values = nlohmann::json::array();
    for (int i = 0; i < v.size(); ++i)
        values.push_back(v[i]);
    return values;
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: drr_peer_dump OUT_DIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);

    Bench::VertebraCtScene scene;
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*scene.mesh);
    ct.update();
    if (ct.status() != Algorithm::Success)
    {
        std::cerr << "the synthetic CT failed\n";
        return 1;
    }
    const auto image = ct.volumeImage();
    NiftiIoAlgorithm writer(image.get());
    writer.setLocation((out / "ct.nii").string());
    writer.compute();
    if (writer.fail())
    {
        std::cerr << "cannot write " << (out / "ct.nii") << "\n";
        return 1;
    }

    const ScalarGrid& volume = ct.volume();
    const Eigen::Vector3d centre =
        (volume.pixelToWorld * (0.5 * (volume.dims.cast<double>() - Eigen::Vector3d::Ones())).homogeneous()).head<3>();
    nlohmann::json geometry;
    geometry["volume"] = {{"file", "ct.nii"},
                          {"dims", vectorOf(volume.dims)},
                          {"pixelToWorld", rowsOf(volume.pixelToWorld)},
                          {"centre", vectorOf(centre)}};
    // The scene's frames, then the same frames with pixels four times finer.
    std::vector<FrameProjection> frames;
    for (const int size : {Bench::ctFrameSize, finerPixels * Bench::ctFrameSize})
        for (const auto& matrix : scene.matrices)
        {
            FrameProjection frame;
            frame.width = frame.height = Bench::ctFrameSize;
            frame.matrix = matrix;
            frames.push_back(frame.scaledTo(size, size));
        }
    geometry["frames"] = nlohmann::json::array();
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const FrameProjection& frame = frames[i];
        std::string why;
        const auto view = plastimatchView(frame, centre, why);
        const auto centrePixel = frame.project(centre);
        if (!view || !centrePixel)
        {
            std::cerr << "frame " << i << ": " << (view ? "the volume centre lies behind the source" : why) << "\n";
            return 1;
        }
        const auto drr = CT::DigitallyReconstructedRadiograph::render(volume, frame, 1);
        const std::string name = "drr-" + std::to_string(i) + ".f32";
        std::ofstream file(out / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(drr.values.data()), std::streamsize(drr.values.size() * sizeof(float)));
        if (!file)
        {
            std::cerr << "cannot write " << (out / name) << "\n";
            return 1;
        }
        geometry["frames"].push_back({{"drr", name},
                                      {"width", drr.width},
                                      {"height", drr.height},
                                      {"matrix", rowsOf(frame.matrix)},
                                      {"volumeCentrePixel", vectorOf(*centrePixel)},
                                      {"source", vectorOf(view->source)},
                                      {"isocenter", vectorOf(view->isocenter)},
                                      {"normal", vectorOf(view->normal)},
                                      {"viewUp", vectorOf(view->viewUp)},
                                      {"sad", view->sad},
                                      {"sid", sourceToDetector},
                                      {"detectorCentre", vectorOf(view->detectorCentre)},
                                      {"pixelSpacing", vectorOf(view->pixelSpacing)},
                                      {"imageCentre", vectorOf(view->imageCentre)}});
    }
    std::ofstream json(out / "geometry.json");
    json << geometry.dump(2) << "\n";
    return json ? 0 : 1;
}
