#include "registration/ICPCorrespondenceSearch.h"

#include <cmath>

namespace Revududu
{
using ASCRegistrationMethods::ICPUtils::CorrespondenceDirection;

namespace
{
bool projectsOntoFixed(CorrespondenceDirection direction)
{
    return direction == CorrespondenceDirection::ProjectOntoFixed || direction == CorrespondenceDirection::Symmetric;
}

bool projectsOntoMoving(CorrespondenceDirection direction)
{
    return direction == CorrespondenceDirection::ProjectOntoMoving || direction == CorrespondenceDirection::Symmetric;
}

// Indexes every set, unless that was done already: an index is built only for a side that a
// direction searches, once per run.
void indexEach(const ICPCorrespondenceSearch::PointSets& sets,
               std::vector<std::unique_ptr<NearestNeighborSearch>>& searches)
{
    if (!searches.empty())
        return;
    for (const auto& set : sets)
    {
        searches.push_back(std::make_unique<NearestNeighborSearch>());
        searches.back()->buildIndex(set.points, Eigen::Matrix4d::Identity());
    }
}
}    // namespace

const Eigen::Matrix4d& ICPCorrespondenceSearch::transformOf(PairTransforms transforms, std::size_t i)
{
    static const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    if (transforms.size() == 1)
        return transforms[0];
    return i < transforms.size() ? transforms[i] : identity;
}

ICPCorrespondenceSearch::ICPCorrespondenceSearch() = default;
ICPCorrespondenceSearch::~ICPCorrespondenceSearch() = default;

void ICPCorrespondenceSearch::initCaches(const PointSets& fixed, const PointSets& moving, Direction direction)
{
    const std::size_t pairs = fixed.size();
    m_fixedSearches.clear();
    m_movingSearches.clear();
    if (projectsOntoFixed(direction))
        indexEach(fixed, m_fixedSearches);
    if (projectsOntoMoving(direction))
        indexEach(moving, m_movingSearches);
    m_neighboursInFixed.resize(moving.size());
    m_neighboursInMoving.resize(fixed.size());

    m_pairedFixedPoints.resize(pairs);
    m_pairedMovingPoints.resize(pairs);
    m_pairWeights.resize(pairs);
    std::size_t total = 0;
    for (std::size_t i = 0; i < pairs; ++i)
    {
        const std::size_t room = (projectsOntoFixed(direction) ? moving[i].points.size() : 0) +
                                 (projectsOntoMoving(direction) ? fixed[i].points.size() : 0);
        m_pairedFixedPoints[i].points.reserve(room);
        m_pairedMovingPoints[i].points.reserve(room);
        m_pairWeights[i].reserve(room);
        total += room;
    }
    m_correspondences.reserve(total);
    m_transformedMovingPoints.assign(pairs, {});
    m_transformedFixedPoints.assign(pairs, {});
}

void ICPCorrespondenceSearch::search(const PointSets& fixed, const PointSets& moving, Direction direction,
                                     PairTransforms forward, PairTransforms inverse)
{
    const std::size_t pairs = fixed.size();
    for (std::size_t i = 0; i < pairs; ++i)
    {
        m_pairedMovingPoints[i].points.clear();
        m_pairedFixedPoints[i].points.clear();
        m_pairWeights[i].clear();
    }
    if (projectsOntoFixed(direction))
        indexEach(fixed, m_fixedSearches);
    if (projectsOntoMoving(direction))
        indexEach(moving, m_movingSearches);
    if (projectsOntoFixed(direction))
        for (std::size_t i = 0; i < pairs; ++i)
            project(i, moving[i].points, transformOf(forward, i), *m_fixedSearches[i], fixed[i].points,
                    m_transformedMovingPoints[i].points, m_neighboursInFixed[i], true);
    if (projectsOntoMoving(direction))
        for (std::size_t i = 0; i < pairs; ++i)
            project(i, fixed[i].points, transformOf(inverse, i), *m_movingSearches[i], moving[i].points,
                    m_transformedFixedPoints[i].points, m_neighboursInMoving[i], false);

    std::size_t total = 0;
    for (std::size_t i = 0; i < pairs; ++i)
        total += m_pairWeights[i].size();
    m_correspondences.resize(total);
    ASCRegistrationMethods::ICPUtils::CorrespondenceIndex* next = m_correspondences.data();
    for (std::size_t i = 0; i < pairs; ++i)
        for (std::size_t k = 0; k < m_pairWeights[i].size(); ++k)
            *next++ = {std::int32_t(i), std::int32_t(k)};
}

void ICPCorrespondenceSearch::project(std::size_t i, const std::vector<Eigen::Vector3d>& queries,
                                      const Eigen::Matrix4d& matrix, const NearestNeighborSearch& searched,
                                      const std::vector<Eigen::Vector3d>& targets,
                                      std::vector<Eigen::Vector3d>& mapped,
                                      std::vector<std::vector<int>>& neighbours, bool queryIsMoving)
{
    // Nothing to be near to: the pair sits this step out.
    if (queries.empty() || targets.empty())
        return;
    const Eigen::Matrix3d linear = matrix.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = matrix.topRightCorner<3, 1>();
    mapped.resize(queries.size());
    for (std::size_t j = 0; j < queries.size(); ++j)
        mapped[j] = linear * queries[j] + translation;
    neighbours.resize(queries.size(), std::vector<int>(1, 0));
    searched.findNearestNeighbors(mapped, 1, neighbours, {});

    m_counts.assign(targets.size(), 0);
    for (const std::vector<int>& found : neighbours)
        ++m_counts[std::size_t(found.front())];

    // Appended by position, not one push at a time: this runs on one thread while the searches
    // run on all, so its share grows with them.
    std::vector<Eigen::Vector3d>& movingSide = m_pairedMovingPoints[i].points;
    std::vector<Eigen::Vector3d>& fixedSide = m_pairedFixedPoints[i].points;
    std::vector<double>& weights = m_pairWeights[i];
    const std::size_t first = weights.size();
    weights.resize(first + queries.size());
    movingSide.resize(first + queries.size());
    fixedSide.resize(first + queries.size());
    Eigen::Vector3d* const querySide = queryIsMoving ? movingSide.data() + first : fixedSide.data() + first;
    Eigen::Vector3d* const targetSide = queryIsMoving ? fixedSide.data() + first : movingSide.data() + first;
    double* const weight = weights.data() + first;
    for (std::size_t j = 0; j < queries.size(); ++j)
    {
        const std::size_t target = std::size_t(neighbours[j].front());
        const int chosen = m_counts[target];
        weight[j] = chosen == 1 ? 1.0 : std::pow(double(chosen), -1.5);
        querySide[j] = queries[j];
        targetSide[j] = targets[target];
    }
}
}    // namespace Revududu
