#pragma once

#include <Eigen/Core>

namespace Revududu
{
/// The principal components of a set of shape samples: the thin singular value decomposition
/// of the centred data matrix, each written component scaled by its singular value.
struct PrincipalComponents
{
    /// Every singular value of the centred matrix, min(rows, columns) of them, decreasing.
    Eigen::VectorXd singularValues;
    /// Column i is σ_i · U(:, i), U the left singular vectors; as many columns as were asked
    /// for, or fewer when the decomposition has fewer. The scale by σ_i (not σ_i/√(m − 1), the
    /// standard deviation along the component) is what evaluators of the model rely on.
    Eigen::MatrixXd components;

    /// Centres the matrix in place (one sample per column: each row's mean over the columns is
    /// subtracted) and decomposes it, keeping up to `count` components. The matrix is used as
    /// scratch space and holds no meaningful content afterwards.
    ///
    /// A tall matrix (more rows than columns, the usual case of a few dozen shapes of thousands
    /// of vertices) is first reduced by a Householder QR, A = Q·R, so that the divide-and-
    /// conquer SVD runs on the small square R; Q is then applied only to the columns of U that
    /// are kept. This gives the same factors as the SVD of A, at a third of the cost.
    static PrincipalComponents compute(Eigen::MatrixXd& samples, int count);
};
}    // namespace Revududu
