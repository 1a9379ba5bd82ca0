#pragma once

#include "registration/ICPUtils.h"

#include "platform/algorithms/NearestNeighborSearch.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Revududu
{
/// The correspondence step of the ICP engine: pairs the points of every point-set pair with
/// their nearest neighbours on the other side under a hypothesis, in one or both directions,
/// and weighs each correspondence c^−1.5 when its target point was chosen c times, so that the
/// correspondences of one target weigh c^−0.5 together.
///
/// The indexes are built once over the unmapped point sets; every search maps its query side
/// instead (the moving points by the hypothesis, the fixed points by its inverse), asking them in
/// an order that keeps neighbours together, shared among threads (shareWork). All buffers are
/// kept from one search to the next. The point sets are referred to and must outlive the search unchanged.
class ICPCorrespondenceSearch
{
public:
    using PointSets = std::vector<ASCRegistrationMethods::ICPUtils::PointsWithMetadata>;
    using Direction = ASCRegistrationMethods::ICPUtils::CorrespondenceDirection;
    /// The matrix of each pair: one for every pair, or one per pair (a missing one counts as
    /// the identity).
    using PairTransforms = std::span<const Eigen::Matrix4d>;

    /// The matrix of pair i among `transforms`.
    static const Eigen::Matrix4d& transformOf(PairTransforms transforms, std::size_t i);

    ICPCorrespondenceSearch();
    ~ICPCorrespondenceSearch();
    ICPCorrespondenceSearch(const ICPCorrespondenceSearch&) = delete;
    ICPCorrespondenceSearch& operator=(const ICPCorrespondenceSearch&) = delete;

    /// Indexes the side of every pair that `direction` searches and reserves room for its
    /// correspondences (a search in another direction indexes the other side when it first needs
    /// it). Pair i joins fixed[i] with moving[i]; there are as many pairs as fixed sets.
    void initCaches(const PointSets& fixed, const PointSets& moving, Direction direction);

    /// Replaces the correspondences by those under `forward` (moving onto fixed) and `inverse`
    /// (fixed onto moving), as `direction` enables them; in `Symmetric` the fixed-onto-moving
    /// ones follow within each pair. A step whose searched side of a pair is empty gives that
    /// pair nothing; a direction outside the three gives no correspondences.
    void search(const PointSets& fixed, const PointSets& moving, Direction direction, PairTransforms forward,
                PairTransforms inverse);

    /// Correspondence k of pair i: pairedMoving()[i].points[k] (unmapped moving coordinates)
    /// with pairedFixed()[i].points[k], weighted pairWeights()[i][k].
    const PointSets& pairedMoving() const { return m_pairedMovingPoints; }
    const PointSets& pairedFixed() const { return m_pairedFixedPoints; }
    const std::vector<std::vector<double>>& pairWeights() const { return m_pairWeights; }
    /// Every (pair, correspondence) in pair order, then correspondence order.
    const std::vector<ASCRegistrationMethods::ICPUtils::CorrespondenceIndex>& correspondences() const
    {
        return m_correspondences;
    }

private:
    // The queries of one side of every pair: the order in which to ask them (fixed for the run)
    // and, for each, the index of its nearest point.
    struct QuerySide
    {
        std::vector<std::vector<std::uint32_t>> order;
        std::vector<std::vector<int>> nearest;

        void reset(const PointSets& queries);
    };

    // Queries index `searched` with `queries` mapped by `matrix`, and appends one correspondence
    // per query to pair i (query point j with its nearest point; `queryIsMoving` tells which
    // side the query is).
    void project(std::size_t i, const std::vector<Eigen::Vector3d>& queries, const Eigen::Matrix4d& matrix,
                 const NearestNeighborSearch& searched, const std::vector<Eigen::Vector3d>& targets,
                 QuerySide& side, bool queryIsMoving);

    QuerySide m_movingQueries;
    std::vector<std::unique_ptr<NearestNeighborSearch>> m_fixedSearches;
    QuerySide m_fixedQueries;
    std::vector<std::unique_ptr<NearestNeighborSearch>> m_movingSearches;
    PointSets m_pairedMovingPoints;
    PointSets m_pairedFixedPoints;
    std::vector<std::vector<double>> m_pairWeights;
    std::vector<int> m_counts;
    std::vector<ASCRegistrationMethods::ICPUtils::CorrespondenceIndex> m_correspondences;
};
}    // namespace Revududu
