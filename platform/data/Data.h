#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/AlignedBox.h"
#include "platform/data/DataComponentList.h"
#include "platform/data/DataKind.h"

#include <Eigen/Core>

#include <string>

namespace Revududu
{
/// A host data element: a named object of the data model with a pose, data components and
/// change signals.
///
/// matrix() is the element's stored 4x4 matrix. Its meaning follows matrixConvention(): 0 (the
/// host's own elements, images first of all) means matrix() maps world to the element;
/// 1 (the plug-in's elements) means it maps the element to world. The ToWorld/FromWorld
/// accessors convert accordingly. Every matrix setter announces the change with
/// signalTransformationChanged.
///
/// A copy takes over name, matrix and (cloned) components, with fresh signals.
class Data
{
public:
    explicit Data(std::string name = "");
    Data(const Data& other);
    Data& operator=(const Data&) = delete;
    virtual ~Data();

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    DataComponentList& components() { return m_components; }
    const DataComponentList& components() const { return m_components; }

    virtual DataKind kind() const = 0;
    virtual Modality modality() const { return Modality::Any; }
    virtual int matrixConvention() const { return 0; }
    virtual void setMatrixFromWorld(const Eigen::Matrix4d& m);
    virtual void setMatrixToWorld(const Eigen::Matrix4d& m);
    virtual Eigen::Matrix4d matrixFromWorld() const;
    virtual Eigen::Matrix4d matrixToWorld() const;
    virtual Eigen::Matrix4d matrix() const { return m_matrix; }
    virtual void setMatrix(const Eigen::Matrix4d& m);
    virtual bool isAnnotationType() const { return false; }
    virtual Geometry::AlignedBox bounds() const { return {}; }
    virtual std::string describe() const { return ""; }

    /// After the matrix changed.
    SignalImpl<false, Data const*> signalTransformationChanged;
    /// At the start of destruction.
    SignalImpl<false, Data const*> signalDeleted;
    /// After the content changed.
    Signal signalDataChanged;

private:
    std::string m_name;
    Eigen::Matrix4d m_matrix = Eigen::Matrix4d::Identity();
    DataComponentList m_components;
};
}    // namespace Revududu
