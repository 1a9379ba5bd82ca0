#pragma once

#include "platform/data/DataComponent.h"

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace Revududu
{
/// The acquisition geometry of an X-ray image set: one 3×4 projection matrix per frame, from
/// world coordinates (mm) to the frame's pixel indices (the centre of pixel (i, j) projects to
/// (i, j)). A component of the image set; without it a frame is taken as an orthographic
/// projection along its normal, through its image matrix.
///
/// Stored as "frames" (the count) and one "frame{i}" of twelve numbers, row by row, so that it
/// travels with the image set in container files.
class XRayProjection : public DataComponent<XRayProjection>
{
public:
    using Matrix34 = Eigen::Matrix<double, 3, 4>;

    XRayProjection() = default;
    explicit XRayProjection(std::vector<Matrix34> matrices);

    std::string id() const override { return "XRayProjection"; }

    const std::vector<Matrix34>& matrices() const { return m_matrices; }
    void setMatrices(std::vector<Matrix34> matrices) { m_matrices = std::move(matrices); }
    /// The matrix of that frame, none when the component has no matrix for it.
    std::optional<Matrix34> matrix(int frame) const;

    /// Reads "frames" and the frames; a frame that is missing or not twelve finite numbers
    /// leaves the component as it was.
    void configure(const Properties* properties) override;
    void configuration(Properties* properties) const override;

    bool operator==(const XRayProjection& other) const;

private:
    std::vector<Matrix34> m_matrices;
};
}    // namespace Revududu
