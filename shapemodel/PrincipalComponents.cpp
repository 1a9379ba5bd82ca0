/*
 * Computes scaled principal components by one of two routes, chosen by the matrix's shape: a
 * direct SVD when it is wide or square, a QR reduction first when it is tall.
 */
#include "shapemodel/PrincipalComponents.h"

#include <Eigen/QR>
#include <Eigen/SVD>

#include <algorithm>

namespace Revududu
{
PrincipalComponents PrincipalComponents::compute(Eigen::MatrixXd& samples, int count)
{
    PrincipalComponents result;
    const Eigen::Index rows = samples.rows();
    const Eigen::Index columns = samples.cols();
    if (rows == 0 || columns == 0)
    {
        result.components.resize(rows, 0);
        return result;
    }
    samples.colwise() -= samples.rowwise().mean();

    // A count of 50 for 3000 rows and 20 columns keeps 20; a negative one keeps none, yet the
    // singular values stay complete.
    const Eigen::Index kept = std::clamp<Eigen::Index>(count, 0, std::min(rows, columns));
    if (rows <= columns)
    {
        Eigen::BDCSVD<Eigen::MatrixXd> svd(samples, Eigen::ComputeThinU);
        result.singularValues = svd.singularValues();
        result.components = svd.matrixU().leftCols(kept) * result.singularValues.head(kept).asDiagonal();
        return result;
    }

    // In place: the samples are scratch space, and a copy of a large matrix is what a model of
    // many vertices cannot afford twice.
    Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(samples);
    // The factorised matrix holds the Householder vectors below the diagonal, so only its upper
    // triangle is R.
    const Eigen::MatrixXd r = qr.matrixQR().topRows(columns).triangularView<Eigen::Upper>();
    Eigen::BDCSVD<Eigen::MatrixXd> svd(r, Eigen::ComputeThinU);
    result.singularValues = svd.singularValues();
    // Padding with zero rows lets Q act without being formed; its vectors still lie in the
    // samples.
    result.components = Eigen::MatrixXd::Zero(rows, kept);
    result.components.topRows(columns) = svd.matrixU().leftCols(kept) * result.singularValues.head(kept).asDiagonal();
    result.components.applyOnTheLeft(qr.householderQ());
    return result;
}
}    // namespace Revududu
