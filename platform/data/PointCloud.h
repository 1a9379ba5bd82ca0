#pragma once

#include "platform/data/Data.h"
#include "platform/data/UpdateBatch.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// A set of points in its local frame (millimetres). matrix() maps the local frame to world
/// (matrixConvention() 1). A copy is independent. Point edits between beginUpdate() and
/// endUpdate() announce one signalDataChanged at the end.
class PointCloud : public Data
{
public:
    /// The two integers are the host's settings of normals and colours; this cloud keeps neither.
    explicit PointCloud(std::vector<Eigen::Vector3d> points = {}, int normals = 0, int colors = 0,
                        std::string name = "");
    PointCloud(const PointCloud& other);
    ~PointCloud() override;

    DataKind kind() const override { return DataKind::PointCloud; }
    int matrixConvention() const override { return 1; }
    Geometry::AlignedBox bounds() const override;

    const std::vector<Eigen::Vector3d>& points() const { return m_points; }
    int size() const { return int(m_points.size()); }
    void setPoint(int i, const Eigen::Vector3d& p);
    void addPoint(const Eigen::Vector3d& p);
    /// Hands the points over; the cloud is empty afterwards.
    std::vector<Eigen::Vector3d> takeData();

    void beginUpdate() { m_updates.begin(); }
    void endUpdate() { m_updates.end(); }

private:
    std::vector<Eigen::Vector3d> m_points;
    UpdateBatch m_updates{signalDataChanged};
};
}    // namespace Revududu
