#include "tools/sampledata/ShapeTrainingSet.h"

#include "model/StandardKeys.h"
#include "platform/data/Mesh.h"
#include "tools/sampledata/SyntheticSpine.h"

#include <Eigen/Geometry>
#include <Eigen/QR>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>

namespace Revududu::SampleData
{
namespace
{
constexpr int modeCount = 3;
const double modeDeviations[modeCount] = {3.0, 2.0, 1.2};
// The modes' RMS over the vertices. With the coefficients' deviations a spine varies by 1.3 mm
// RMS on average and by 2.3 mm RMS (about 5 mm at most) at the extremes of the set: anatomical
// variation after position, orientation and size are taken out, and within the reach of the
// default mesh registration, whose distance cutoff is a tenth of a vertebra's extent (7 mm).
// At 1 mm the largest spines varied by 15 mm at the tips of their processes, beyond that
// cutoff, and the registration recovered only a third to a half of it.
constexpr double modeRmsMillimetres = 0.35;
constexpr double noiseMillimetres = 0.05;
constexpr double maxPoseDegrees = 8.0;
constexpr double maxPoseMillimetres = 8.0;

/// The three modes of one mesh as normal amplitudes (one per vertex, RMS 1 mm); the mode's
/// displacement of vertex j is amplitude(j, k) times the vertex normal.
Eigen::MatrixXd plantedModes(const Mesh& mesh)
{
    const int n = mesh.numberOfVertices();
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (int j = 0; j < n; ++j)
        centre += mesh.vertex(j);
    centre /= n;

    // The similarity motions seen along the normals (three translations, three rotations, one
    // scaling), then quadratic patterns of the direction from the centre; orthonormalised in
    // this order, the patterns lose every part a similarity motion could explain, and each
    // other's. Patterns of the direction stay bounded where patterns of the position would
    // grow with the square of the distance and fold the tips of the processes, which no
    // surface registration could then follow.
    Eigen::MatrixXd basis(n, 7 + modeCount);
    for (int j = 0; j < n; ++j)
    {
        const Eigen::Vector3d normal = mesh.vertexNormal(j);
        const Eigen::Vector3d r = mesh.vertex(j) - centre;
        const Eigen::Vector3d q = r.normalized();
        for (int axis = 0; axis < 3; ++axis)
        {
            basis(j, axis) = normal(axis);
            basis(j, 3 + axis) = Eigen::Vector3d::Unit(axis).cross(r).dot(normal);
        }
        basis(j, 6) = r.dot(normal);
        basis(j, 7) = q.x() * q.y();
        basis(j, 8) = 2 * q.z() * q.z() - q.x() * q.x() - q.y() * q.y();
        basis(j, 9) = q.y() * q.z();
    }
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(basis);
    const Eigen::MatrixXd q = qr.householderQ() * Eigen::MatrixXd::Identity(n, 7 + modeCount);
    return q.rightCols(modeCount) * (modeRmsMillimetres * std::sqrt(double(n)));
}

/// Coefficients b (samples × modes): centred, mutually orthogonal columns with the standard
/// deviations of the modes.
Eigen::MatrixXd plantedCoefficients(int sampleCount, std::mt19937& engine)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXd b(sampleCount, modeCount + 1);
    b.col(0).setOnes();
    for (int k = 1; k <= modeCount; ++k)
        for (int i = 0; i < sampleCount; ++i)
            b(i, k) = normal(engine);
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(b);
    const Eigen::MatrixXd q = qr.householderQ() * Eigen::MatrixXd::Identity(sampleCount, modeCount + 1);
    Eigen::MatrixXd coefficients(sampleCount, modeCount);
    for (int k = 0; k < modeCount; ++k)
        coefficients.col(k) = q.col(k + 1) * modeDeviations[k] * std::sqrt(double(sampleCount - 1));
    return coefficients;
}

Eigen::Matrix4d randomPose(const Eigen::Vector3d& centre, std::mt19937& engine)
{
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Eigen::Vector3d axis(uniform(engine), uniform(engine), uniform(engine));
    if (axis.norm() < 1e-3)
        axis = Eigen::Vector3d::UnitZ();
    const double angle = uniform(engine) * maxPoseDegrees * M_PI / 180.0;
    const Eigen::Vector3d shift(uniform(engine), uniform(engine), uniform(engine));
    const Eigen::Affine3d pose = Eigen::Translation3d(centre + shift * maxPoseMillimetres / std::sqrt(3.0)) *
                                 Eigen::AngleAxisd(angle, axis.normalized()) * Eigen::Translation3d(-centre);
    return pose.matrix();
}

/// The modes as displacement vectors of all vertices (x, y, z of vertex 0, then vertex 1, ...),
/// each of length one.
Eigen::MatrixXd unitDisplacements(const Mesh& mesh, const Eigen::MatrixXd& amplitudes)
{
    Eigen::MatrixXd displacements(3 * amplitudes.rows(), amplitudes.cols());
    for (Eigen::Index j = 0; j < amplitudes.rows(); ++j)
        displacements.middleRows<3>(3 * j) = mesh.vertexNormal(int(j)) * amplitudes.row(j);
    displacements.colwise().normalize();
    return displacements;
}
}    // namespace
ShapeTrainingSet shapeTrainingSet(int sampleCount)
{
    ShapeTrainingSet set;
    set.mean = std::move(syntheticSpinePair().fixed);
    set.mean->setName("Mean spine");
    std::mt19937 engine(20261213);
    std::normal_distribution<double> noise(0.0, noiseMillimetres);
    const std::string meshKey = Keys::Spine::Vertebra::key;

    const int levels = set.mean->numAnatomicalStructures();
    std::vector<Eigen::MatrixXd> modes(static_cast<std::size_t>(levels));
    std::vector<Eigen::MatrixXd> coefficients(static_cast<std::size_t>(levels));
    for (int level = 0; level < levels; ++level)
    {
        const AnatomicalStructure& vertebra = *set.mean->anatomicalStructure(level);
        Mesh mesh(*vertebra.meshes()[meshKey].value());
        mesh.computeVertexNormals(Mesh::CornerAngleWeights);
        modes[std::size_t(level)] = plantedModes(mesh);
        coefficients[std::size_t(level)] = plantedCoefficients(sampleCount, engine);
        std::vector<double> planted;
        for (int k = 0; k < modeCount; ++k)
            planted.push_back(modes[std::size_t(level)].col(k).norm() * coefficients[std::size_t(level)].col(k).norm());
        set.plantedSingularValues.emplace_back(vertebra.identifier(), planted);
        set.plantedModes.push_back(unitDisplacements(mesh, modes[std::size_t(level)]));
    }

    const Eigen::Vector3d middle = set.mean->bounds().center();
    for (int i = 0; i < sampleCount; ++i)
    {
        std::unique_ptr<AnatomicalStructureCollection> clone = set.mean->cloneCollection();
        auto sample = std::unique_ptr<GenericASC>(static_cast<GenericASC*>(clone.release()));
        sample->setName(fmt::format("Training spine {}", i + 1));
        const Eigen::Matrix4d pose = randomPose(middle, engine);
        const auto place = [&](const Eigen::Vector3d& p) { return Eigen::Vector3d((pose * p.homogeneous()).head<3>()); };
        for (int level = 0; level < levels; ++level)
        {
            AnatomicalStructure& vertebra = *sample->anatomicalStructure(level);
            Mesh& mesh = *vertebra.meshes()[meshKey].value();
            Mesh normals(mesh);
            normals.computeVertexNormals(Mesh::CornerAngleWeights);
            const Eigen::VectorXd amplitude =
                modes[std::size_t(level)] * coefficients[std::size_t(level)].row(i).transpose();
            for (int j = 0; j < mesh.numberOfVertices(); ++j)
            {
                const Eigen::Vector3d shaped = mesh.vertex(j) + amplitude(j) * normals.vertexNormal(j);
                mesh.setVertex(j, place(shaped) + Eigen::Vector3d(noise(engine), noise(engine), noise(engine)));
            }
            for (auto& [key, entry] : vertebra.keypoints())
                entry = place(entry.value());
        }
        set.samples.push_back(std::move(sample));
    }
    return set;
}

std::string shapeTrainingTruthJson(const ShapeTrainingSet& set)
{
    nlohmann::json truth;
    truth["samples"] = set.samples.size();
    truth["modeStandardDeviations"] = {modeDeviations[0], modeDeviations[1], modeDeviations[2]};
    truth["modeRmsMillimetres"] = modeRmsMillimetres;
    truth["noiseMillimetres"] = noiseMillimetres;
    nlohmann::json structures = nlohmann::json::object();
    for (const auto& [identifier, sigmas] : set.plantedSingularValues)
        structures[identifier] = {{"plantedSingularValues", sigmas}};
    truth["structures"] = structures;
    return truth.dump(2) + "\n";
}
}    // namespace Revududu::SampleData
