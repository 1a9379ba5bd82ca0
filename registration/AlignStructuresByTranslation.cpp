/*
 * Estimates one translation for a whole collection by matching structures through their
 * identifiers. Identifiers are counted first, so that only one-to-one pairs can give a candidate
 * vector; within a pair the sources are tried from keypoints down to overall centres, and the
 * first that yields a value ends the search. If no pair gives a candidate, the centres of the two
 * collections supply one. The candidates are reduced axis by axis to a median, which is applied to
 * the moving collection in place. Differences are taken as fixed minus moving throughout, so
 * adding one carries moving points towards the fixed side.
 */
#include "registration/AlignStructuresByTranslation.h"

#include "registration/ICPUtils.h"

#include "deformation/ApplyCollectionDeformation.h"
#include "imageutils/ApproximateCenter.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <vector>

namespace Revududu::ASCRegistrationMethods
{
namespace
{
using RivizedPluginUtils::approximateCenter;

// Set by the first identifier that is not one-to-one in any alignment of the process.
std::atomic<bool> nonOneToOneReported{false};

// Keeps only a running sum and a count, and tells the absence of samples apart from a mean of
// zero.
class MeanDifference
{
public:
    void add(const Eigen::Vector3d& difference)
    {
        m_sum += difference;
        ++m_count;
    }
    std::optional<Eigen::Vector3d> mean() const
    {
        // Without this test an empty set would divide zero by zero and pass NaN components on as
        // an estimate.
        if (m_count == 0)
            return std::nullopt;
        return m_sum / double(m_count);
    }

private:
    // Eigen leaves a fixed-size vector uninitialised by default, so the sum needs an explicit
    // zero.
    Eigen::Vector3d m_sum = Eigen::Vector3d::Zero();
    int m_count = 0;
};

std::optional<Eigen::Vector3d> keypointDifference(const AnatomicalStructure& fixed, const AnatomicalStructure& moving)
{
    MeanDifference difference;
    // A key must exist in the moving store before it is indexed, and a keypoint invalid on either
    // side is left out. Differences (2,0,0) and (4,0,0) give the mean (3,0,0).
    for (const auto& [key, entry] : fixed.keypoints())
        if (entry.valid() && moving.keypoints().has(key) && moving.keypoints()[key].valid())
            difference.add(entry.value() - moving.keypoints()[key].value());
    return difference.mean();
}

// The mean difference of the centres of the objects both stores hold under one key, counting
// only objects that have a centre.
template <class Object>
std::optional<Eigen::Vector3d> centreDifference(const KeyValueStore<std::unique_ptr<Object>>& fixed,
                                                const KeyValueStore<std::unique_ptr<Object>>& moving)
{
    MeanDifference difference;
    for (const auto& [key, entry] : fixed)
    {
        // An entry may hold a null object, so both sides are tested before they are dereferenced
        // below.
        if (!entry.value() || !moving.has(key) || !moving[key].value())
            continue;
        const std::optional<Eigen::Vector3d> fixedCentre = approximateCenter(*entry.value());
        const std::optional<Eigen::Vector3d> movingCentre = approximateCenter(*moving[key].value());
        if (fixedCentre && movingCentre)
            difference.add(*fixedCentre - *movingCentre);
    }
    return difference.mean();
}

std::optional<Eigen::Vector3d> pairEstimate(const AnatomicalStructure& fixed, const AnatomicalStructure& moving)
{
    // One shared valid keypoint settles the estimate, however many graphs or meshes the pair also
    // shares; different kinds are not averaged together.
    if (auto estimate = keypointDifference(fixed, moving))
        return estimate;
    if (auto estimate = centreDifference(fixed.graphs(), moving.graphs()))
        return estimate;
    if (auto estimate = centreDifference(fixed.splines(), moving.splines()))
        return estimate;
    if (auto estimate = centreDifference(fixed.pointClouds(), moving.pointClouds()))
        return estimate;
    if (auto estimate = centreDifference(fixed.meshes(), moving.meshes()))
        return estimate;
    if (auto estimate = centreDifference(fixed.images(), moving.images()))
        return estimate;
    const std::optional<Eigen::Vector3d> fixedCentre = approximateCenter(fixed);
    const std::optional<Eigen::Vector3d> movingCentre = approximateCenter(moving);
    if (fixedCentre && movingCentre)
        return *fixedCentre - *movingCentre;
    return std::nullopt;
}

struct IdentifierCount
{
    int fixed = 0;
    /// Fixed structures times moving structures of the identifier.
    int pairs = 0;
};

std::map<std::string, IdentifierCount> countIdentifiers(const AnatomicalStructureCollection& fixed,
                                                        const AnatomicalStructureCollection& moving)
{
    std::vector<std::string> movingIdentifiers;
    movingIdentifiers.reserve(std::size_t(moving.numAnatomicalStructures()));
    for (int j = 0; j < moving.numAnatomicalStructures(); ++j)
        movingIdentifiers.push_back(moving.anatomicalStructure(j)->identifier());

    // Only identifiers of the fixed collection get an entry; one found solely in the moving
    // collection is absent.
    std::map<std::string, IdentifierCount> counts;
    for (int i = 0; i < fixed.numAnatomicalStructures(); ++i)
    {
        const std::string identifier = fixed.anatomicalStructure(i)->identifier();
        IdentifierCount& count = counts[identifier];
        ++count.fixed;
        // Each fixed structure adds the number of its moving namesakes, so two fixed and three
        // moving ones give 2 * 3 = 6 pairs.
        count.pairs += int(std::count(movingIdentifiers.begin(), movingIdentifiers.end(), identifier));
    }
    return counts;
}

std::vector<Eigen::Vector3d> structureEstimates(const AnatomicalStructureCollection& fixed,
                                                const AnatomicalStructureCollection& moving)
{
    const std::map<std::string, IdentifierCount> counts = countIdentifiers(fixed, moving);
    std::vector<Eigen::Vector3d> candidates;
    for (int i = 0; i < fixed.numAnatomicalStructures(); ++i)
    {
        const AnatomicalStructure& f = *fixed.anatomicalStructure(i);
        const std::string identifier = f.identifier();
        const IdentifierCount& count = counts.at(identifier);
        // One fixed structure and one pair imply exactly one moving structure, so the lookup by
        // identifier has a single possible match. One fixed structure with zero pairs meets
        // neither branch and is passed over silently, whereas two fixed ones reach the warning
        // even with zero pairs.
        if (count.fixed == 1 && count.pairs == 1)
        {
            const AnatomicalStructure& m = *moving.anatomicalStructureByIdentifier(identifier);
            if (!ICPUtils::contributesToRegistration(m))
                continue;
            if (const std::optional<Eigen::Vector3d> estimate = pairEstimate(f, m))
                candidates.push_back(*estimate);
        }
        else if (count.fixed > 1 || count.pairs >= 2)
        {
            // The exchange reads the old value and sets the flag in one atomic step, so concurrent
            // runs still log only once.
            if (!nonOneToOneReported.exchange(true))
                Log::warning("", "Ignoring non one-to-one mapping of anatomical structure " + identifier +
                                                " for translation alignment.");
        }
    }
    return candidates;
}

// The element at position n/2 of the ascending order: the upper middle for an even count.
double median(std::vector<double> values)
{
    // Needs at least one value, since for an empty vector middle would be end(). For {9, 1, 5, 2}
    // the index is 2 and the result 5.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
}    // namespace

AlignStructuresByTranslation::~AlignStructuresByTranslation() = default;

bool AlignStructuresByTranslation::computeRegistration(AnatomicalStructureCollection& fixed,
                                                       AnatomicalStructureCollection& moving)
{
    std::vector<Eigen::Vector3d> candidates = structureEstimates(fixed, moving);
    if (candidates.empty())
    {
        const std::optional<Eigen::Vector3d> fixedCentre = approximateCenter(fixed);
        const std::optional<Eigen::Vector3d> movingCentre = approximateCenter(moving);
        if (fixedCentre && movingCentre)
            candidates.push_back(*fixedCentre - *movingCentre);
    }
    if (candidates.empty())
    {
        Log::error("", "No structures to align");
        return false;
    }

    ScaledIso3 translation;
    // The axes are independent, so the result need not equal any candidate: (0,0,10), (1,5,0) and
    // (9,1,1) give (1,1,1). A single badly matched pair therefore shifts the result little when
    // most candidates agree.
    for (int axis = 0; axis < 3; ++axis)
    {
        std::vector<double> components;
        components.reserve(candidates.size());
        for (const Eigen::Vector3d& candidate : candidates)
            components.push_back(candidate[axis]);
        translation.translation[axis] = median(std::move(components));
    }
    applyDeformation(moving, ASCDeformation(translation), moving);
    return true;
}
}    // namespace Revududu::ASCRegistrationMethods
