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
///
/// Deletion is announced once, on signalDeleted, while the element is still whole: the
/// destructor of every concrete element calls announceDeletion() first, before its own members
/// go, so that listeners (a display taking the element's objects out of its views) still find
/// everything in place and see the element's real type. ~Data announces it for a class that
/// does not.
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
    /// Once, when destruction starts (see the class comment).
    SignalImpl<false, Data const*> signalDeleted;
    /// After the content changed.
    Signal signalDataChanged;

protected:
    /// Emits signalDeleted, the first time only. The destructor of a concrete element calls it
    /// before anything else.
    void announceDeletion();

private:
    std::string m_name;
    Eigen::Matrix4d m_matrix = Eigen::Matrix4d::Identity();
    DataComponentList m_components;
    bool m_deletionAnnounced = false;
};
}    // namespace Revududu
