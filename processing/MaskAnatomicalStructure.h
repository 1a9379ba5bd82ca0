#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>
#include <string>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class SharedImage;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::AnatomicalStructureProcessing
{
/// Masks every frame of an image set by one structure of a collection, so that host algorithms
/// working on the image set see only the structure's region, grown (positive "threshold") or
/// shrunk (negative) by a distance in mm.
///
/// The mask image comes, first rule that applies:
/// 1. threshold 0 and one mesh: the mesh scan-converted by the host (1 inside, on a 1 mm grid
///    around it);
/// 2. threshold 0 and several meshes: the structure's signed distance on a 1 mm grid around
///    the meshes, as float(d ≤ 0). The meshes' distances are merged by least magnitude, which
///    is the union's distance for disjoint meshes; where meshes overlap, voxels deep inside one
///    but nearer the other's surface from outside read as outside and drop out;
/// 3. threshold t ≠ 0: the signed distance of the meshes (of the images when there is no
///    mesh) on a 1 mm grid grown by max(t, 0), as float(d ≤ t);
/// 4. when 1–3 gave no image (no mesh at threshold 0, a failed scan conversion or distance;
///    not after 2 or 3 found nothing to put a grid around): a copy of the structure's
///    segmentation, the image set under "Revududu.Segmentation".
///
/// The algorithm refers to the image set, which it changes, and reads the collection; it owns
/// neither.
class MaskAnatomicalStructure : public Algorithm
{
public:
    /// The mask object attached to each frame.
    enum MaskAttachmentMode : int
    {
        /// ExplicitIntensityMask of range 0.5 to 255 over the mask image as it is; any value
        /// other than Explicit acts as this.
        Intensity = 0,
        /// ExplicitMask over the mask image resampled onto each frame's grid.
        Explicit = 1,
    };

    /// "values" of "identifier" lists the collection's identifiers as they are now; the value
    /// starts as the first structure's identifier (empty for an empty collection).
    MaskAnatomicalStructure(SharedImageSet& images, AnatomicalStructureCollection& collection);
    ~MaskAnatomicalStructure() override;

    /// True when the list holds exactly two items, an image set and a collection. With a
    /// non-null `out`, stores there a new algorithm on them (the caller owns it); a null `out`
    /// only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// Masks the image set by the structure named by "identifier" (its first one): status 0
    /// when every frame got its mask, else 1 (a parameter outside its range, no such structure,
    /// no mask image, no frame).
    void compute() override;

    /// maskImage(structure, threshold) attached to every frame by attachMask(); the mask image
    /// of the last frame (owned by the image set's mask), else null after an error when the
    /// structure gives no mask image, or when the grid of rules 2 and 3 would hold more than
    /// MemoryBudget::maxParameterGridVoxels voxels or need more memory than the process can
    /// take (the error names the threshold and the grid), or silently for an image set without
    /// frames, or when `progress` cancels the distance's computation, which reports to it.
    static SharedImage* mask(SharedImageSet& images, const AnatomicalStructure& structure, double threshold,
                             MaskAttachmentMode mode, Progress* progress = nullptr);
    /// The structure's mask image by the rules above (positive inside), owned by the caller;
    /// null when none applies or `progress` cancels it.
    static std::unique_ptr<SharedImageSet> maskImage(const AnatomicalStructure& structure, double threshold,
                                                     Progress* progress = nullptr);
    /// Attaches to every frame of `images` its own mask of the first image of `maskImages`,
    /// replacing the frame's mask: in mode Explicit resampled onto the frame's grid unless the
    /// grids agree (nearest voxel, 0 beyond the mask image). The last frame's mask image, or
    /// null when there is no frame or no mask image.
    static SharedImage* attachMask(SharedImageSet& images, const SharedImageSet& maskImages, MaskAttachmentMode mode);

    SharedImageSet& images() const { return m_images; }
    AnatomicalStructureCollection& collection() const { return m_collection; }

    /// Identifier of the structure to mask with (string choice among "values").
    Parameter<std::string> identifier{"identifier", "", this};
    /// mm by which the region grows (positive) or shrinks (negative), -100 to 100: a vertebra
    /// or an organ grown by more than 10 cm masks no longer it but its neighbourhood.
    Parameter<double> threshold{"threshold", 0.0, this};

private:
    SharedImageSet& m_images;
    AnatomicalStructureCollection& m_collection;
};
}    // namespace Revududu::AnatomicalStructureProcessing
