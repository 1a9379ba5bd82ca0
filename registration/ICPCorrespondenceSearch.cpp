/*
 * Pairs points with their nearest neighbours in the opposite set and writes the pairs out as
 * weighted arrays that a fit can read. initCaches() builds the indexes and reserves room; search()
 * then runs once per iteration, calling project() for each pair and direction and listing the
 * results as (pair, position) entries. The hypothesis is applied to the queries, never to the
 * indexed points, which is why one index serves a whole run. The points written out are
 * untransformed on both sides, so a fit to them yields the full transform and not an increment.
 */
#include "registration/ICPCorrespondenceSearch.h"

#include "platform/algorithms/WorkSharing.h"

#include <cmath>

namespace Revududu
{
using ASCRegistrationMethods::ICPUtils::CorrespondenceDirection;

namespace
{
// Queries per shared range: a few hundred microseconds of searching, so that a few thousand
// points run on the calling thread alone.
constexpr std::size_t queriesPerRange = 1024;
// Correspondences per shared range when writing them out: a few microseconds each thousand.
constexpr std::size_t correspondencesPerRange = 16384;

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
    // A filled list counts as built, whatever the points are now; a rebuild needs the list cleared
    // first, as initCaches() does.
    if (!searches.empty())
        return;
    for (const auto& set : sets)
    {
        // Empty sets get an entry too, so that position i in the list remains the pair number.
        searches.push_back(std::make_unique<NearestNeighborSearch>());
        searches.back()->buildIndex(set.points, Eigen::Matrix4d::Identity());
    }
}
}    // namespace

const Eigen::Matrix4d& ICPCorrespondenceSearch::transformOf(PairTransforms transforms, std::size_t i)
{
    // Static because a reference is returned, which must stay valid after the call.
    static const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    // A single matrix serves any pair: with one matrix, i = 4 gets transforms[0]; with three
    // matrices, i = 4 gets the identity.
    if (transforms.size() == 1)
        return transforms[0];
    return i < transforms.size() ? transforms[i] : identity;
}

void ICPCorrespondenceSearch::QuerySide::reset(const PointSets& queries)
{
    // Resizing to the number of sets also empties this side when it is given no sets, as for a
    // direction that is not used.
    order.resize(queries.size());
    nearest.resize(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i)
    {
        order[i] = NearestNeighborSearch::localityOrder(queries[i].points);
        nearest[i].resize(queries[i].points.size());
    }
}

ICPCorrespondenceSearch::ICPCorrespondenceSearch() = default;
ICPCorrespondenceSearch::~ICPCorrespondenceSearch() = default;

void ICPCorrespondenceSearch::initCaches(const PointSets& fixed, const PointSets& moving, Direction direction)
{
    // The fixed side sets the number of pairs; `moving` needs at least as many sets, since
    // moving[i] is read for each of them.
    const std::size_t pairs = fixed.size();
    // Without clearing, indexEach() would keep the indexes of an earlier run, over points that may
    // have moved since.
    m_fixedSearches.clear();
    m_movingSearches.clear();
    if (projectsOntoFixed(direction))
        indexEach(fixed, m_fixedSearches);
    if (projectsOntoMoving(direction))
        indexEach(moving, m_movingSearches);
    m_movingQueries.reset(projectsOntoFixed(direction) ? moving : PointSets());
    m_fixedQueries.reset(projectsOntoMoving(direction) ? fixed : PointSets());

    m_pairedFixedPoints.resize(pairs);
    m_pairedMovingPoints.resize(pairs);
    m_pairWeights.resize(pairs);
    std::size_t total = 0;
    for (std::size_t i = 0; i < pairs; ++i)
    {
        // project() adds one correspondence per query, so this is the most a pair can get: 300
        // moving and 200 fixed points searched both ways need 500. Reserving it here spares the
        // iterations from reallocating.
        const std::size_t room = (projectsOntoFixed(direction) ? moving[i].points.size() : 0) +
                                 (projectsOntoMoving(direction) ? fixed[i].points.size() : 0);
        m_pairedFixedPoints[i].points.reserve(room);
        m_pairedMovingPoints[i].points.reserve(room);
        m_pairWeights[i].reserve(room);
        total += room;
    }
    m_correspondences.reserve(total);
}

void ICPCorrespondenceSearch::search(const PointSets& fixed, const PointSets& moving, Direction direction,
                                     PairTransforms forward, PairTransforms inverse)
{
    const std::size_t pairs = fixed.size();
    for (std::size_t i = 0; i < pairs; ++i)
    {
        // clear() keeps the capacity, so the room reserved in initCaches() is used again in each
        // iteration.
        m_pairedMovingPoints[i].points.clear();
        m_pairedFixedPoints[i].points.clear();
        m_pairWeights[i].clear();
    }
    // A direction that initCaches() did not prepare gets its indexes and query orders now.
    if (projectsOntoFixed(direction) && m_fixedSearches.empty())
    {
        indexEach(fixed, m_fixedSearches);
        m_movingQueries.reset(moving);
    }
    if (projectsOntoMoving(direction) && m_movingSearches.empty())
    {
        indexEach(moving, m_movingSearches);
        m_fixedQueries.reset(fixed);
    }
    if (projectsOntoFixed(direction))
        for (std::size_t i = 0; i < pairs; ++i)
            project(i, moving[i].points, transformOf(forward, i), *m_fixedSearches[i], fixed[i].points,
                    m_movingQueries, true);
    // Runs second and appends, so in the symmetric case the pairs found from the fixed points
    // stand behind those found from the moving points.
    if (projectsOntoMoving(direction))
        for (std::size_t i = 0; i < pairs; ++i)
            project(i, fixed[i].points, transformOf(inverse, i), *m_movingSearches[i], moving[i].points,
                    m_fixedQueries, false);

    // Counted from what was written, not from the set sizes, because a pair that sat the step out
    // has no entries.
    std::size_t total = 0;
    for (std::size_t i = 0; i < pairs; ++i)
        total += m_pairWeights[i].size();
    m_correspondences.resize(total);
    ASCRegistrationMethods::ICPUtils::CorrespondenceIndex* next = m_correspondences.data();
    // Sizes 2, 0 and 1 give (0,0), (0,1), (2,0). The second number is a position in the paired
    // arrays, not in the original point sets.
    for (std::size_t i = 0; i < pairs; ++i)
        for (std::size_t k = 0; k < m_pairWeights[i].size(); ++k)
            *next++ = {std::int32_t(i), std::int32_t(k)};
}

// Works in three steps: find the nearest target of every query, count how often each target was
// chosen, then write out the pairs with weights from these counts. The counts need all searches
// finished, so the two shared loops cannot be merged.
void ICPCorrespondenceSearch::project(std::size_t i, const std::vector<Eigen::Vector3d>& queries,
                                      const Eigen::Matrix4d& matrix, const NearestNeighborSearch& searched,
                                      const std::vector<Eigen::Vector3d>& targets, QuerySide& side,
                                      bool queryIsMoving)
{
    // Nothing to be near to (or an index refused for points that are not finite): the pair sits
    // this step out.
    if (queries.empty() || searched.size() == 0)
        return;
    const Eigen::Matrix3d linear = matrix.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = matrix.topRightCorner<3, 1>();
    const std::vector<std::uint32_t>& order = side.order[i];
    std::vector<int>& nearest = side.nearest[i];
    shareWork(queries.size(), queriesPerRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t position = begin; position < end; ++position)
        {
            const std::size_t j = order[position];
            // Stored under the query's own number j, not its place in the visiting order, so that
            // the loops below can run straight through the queries.
            nearest[j] = searched.nearest(linear * queries[j] + translation);
        }
    });

    m_counts.assign(targets.size(), 0);
    for (int target : nearest)
        ++m_counts[std::size_t(target)];

    // Written by position, shared among the threads like the search: on one thread its share
    // would grow with theirs.
    std::vector<Eigen::Vector3d>& movingSide = m_pairedMovingPoints[i].points;
    std::vector<Eigen::Vector3d>& fixedSide = m_pairedFixedPoints[i].points;
    std::vector<double>& weights = m_pairWeights[i];
    // Entries up to `first` belong to the direction projected before and must survive: after 300
    // pairs from the moving points, the fixed ones start at 300.
    const std::size_t first = weights.size();
    // All three arrays get their final size before the raw pointers are taken; a later resize
    // could leave those dangling.
    weights.resize(first + queries.size());
    movingSide.resize(first + queries.size());
    fixedSide.resize(first + queries.size());
    // Whichever side asks, moving points end up in the moving array and fixed points in the fixed
    // one; only the roles of query and target swap.
    Eigen::Vector3d* const querySide = queryIsMoving ? movingSide.data() + first : fixedSide.data() + first;
    Eigen::Vector3d* const targetSide = queryIsMoving ? fixedSide.data() + first : movingSide.data() + first;
    double* const weight = weights.data() + first;
    shareWork(queries.size(), correspondencesPerRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j)
        {
            const std::size_t target = std::size_t(nearest[j]);
            const int chosen = m_counts[target];
            // Shared targets lose weight faster than they gain queries: four queries on one target
            // get 4^-1.5 = 0.125 each, 0.5 together, against 1 for a target chosen once. This
            // keeps a crowd of points that falls on one target, say at the rim of a partial
            // surface, from dominating the fit.
            weight[j] = chosen == 1 ? 1.0 : std::pow(double(chosen), -1.5);
            querySide[j] = queries[j];
            targetSide[j] = targets[target];
        }
    });
}
}    // namespace Revududu
