#pragma once

#include "registration/ASCRegistrationMethod.h"

#include "model/ContentType.h"
#include "platform/core/Parameter.h"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
}

namespace Revududu::ASCRegistrationMethods
{
/// Prepares the point clouds that PointCloudICP pairs, moving nothing: for every structure of
/// the moving collection that the fixed collection holds exactly once, the objects of one key
/// found among both structures' graphs, point clouds and meshes become lists of world points
/// (meshes sampled per connected component), stored as temporary point clouds under
/// "Registration::" + key in both structures. A structure that holds a point cloud under the
/// key itself gets no copy. The registration run removes the temporary clouds.
///
/// Moving structures whose "_contributesToRegistration" is false are skipped.
class ExtractPointClouds : public ASCRegistrationMethod
{
public:
    enum class SelectionMode : std::int32_t
    {
        /// At most one point set per structure pair.
        SinglePointSetPerStructure = 0,
        /// Every object of a common key.
        Everything = 1,
    };

    ExtractPointClouds();
    ~ExtractPointClouds() override;

    /// True when point sets were found and stored.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    std::string identifier() const override { return "ExtractPointClouds"; }
    std::string name() const override { return "ExtractPointClouds"; }

    /// The world points that stand for the object of `kind` under `key`: a mesh's surface
    /// samples ("meshSamplingDensity" per mm², per connected component) plus
    /// ceil(max(1, "meshTargetSurfaceDensity" × component area)) of its vertices drawn from a
    /// generator seeded 10101 (so the same mesh always gives the same points); for an image
    /// key "Revududu.Segmentation" that the structure lacks, the image "Revududu.Prediction";
    /// otherwise the object's points (RivizedPluginUtils::getObjectAsVector). Empty when the
    /// structure has no such object or a component yields no samples.
    std::vector<Eigen::Vector3d> extractPointsFromObject(const AnatomicalStructure& structure, std::string key,
                                                         RivizedPlugin::ContentType kind) const;

    Parameter<SelectionMode> pointsetMode{"pointsetMode", SelectionMode::SinglePointSetPerStructure, this};
    Parameter<double> meshTargetSurfaceDensity{"meshTargetSurfaceDensity", 0.01, this};
    Parameter<double> meshSamplingDensity{"meshSamplingDensity", 0.0005, this};

private:
    std::vector<Eigen::Vector3d> sampleMesh(const AnatomicalStructure& structure, const std::string& key) const;
};
}    // namespace Revududu::ASCRegistrationMethods
