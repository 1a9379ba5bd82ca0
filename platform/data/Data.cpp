#include "platform/data/Data.h"

#include <Eigen/LU>

namespace Revududu
{
Data::Data(std::string name)
    : m_name(std::move(name))
    , m_components(this)
{
}

Data::Data(const Data& other)
    : m_name(other.m_name)
    , m_matrix(other.m_matrix)
    , m_components(this)
{
    m_components.assign(other.m_components);
}

Data::~Data()
{
    announceDeletion();
}

void Data::announceDeletion()
{
    if (m_deletionAnnounced)
        return;
    m_deletionAnnounced = true;
    signalDeleted.emitSignal(this);
}

void Data::setMatrix(const Eigen::Matrix4d& m)
{
    m_matrix = m;
    signalTransformationChanged.emitSignal(this);
}

void Data::setMatrixFromWorld(const Eigen::Matrix4d& m)
{
    setMatrix(matrixConvention() == 0 ? m : Eigen::Matrix4d(m.inverse()));
}

void Data::setMatrixToWorld(const Eigen::Matrix4d& m)
{
    setMatrix(matrixConvention() == 0 ? Eigen::Matrix4d(m.inverse()) : m);
}

Eigen::Matrix4d Data::matrixFromWorld() const
{
    return matrixConvention() == 0 ? matrix() : Eigen::Matrix4d(matrix().inverse());
}

Eigen::Matrix4d Data::matrixToWorld() const
{
    return matrixConvention() == 0 ? Eigen::Matrix4d(matrix().inverse()) : matrix();
}
}    // namespace Revududu
