#pragma once

#include <QAbstractListModel>

#include <string>

namespace Revududu
{
class ASCRegistration;
}

namespace Revududu::detail
{
/// The method sequence of a registration as a list model: one row per method, in sequence
/// order, showing nothing but the panels a delegate puts over them. It holds no copy of the
/// sequence; the registration must outlive it.
class RegistrationSequenceModel : public QAbstractListModel
{
    Q_OBJECT

public:
    RegistrationSequenceModel(ASCRegistration& registration, QObject* parent);
    ~RegistrationSequenceModel() override;

    /// The number of methods, for every parent.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// Always an invalid value.
    QVariant data(const QModelIndex& index, int role) const override;

    /// Removes the method at that row (announced); false, nothing changed, for a row outside the
    /// sequence.
    bool removeRow(int row, const QModelIndex& parent = QModelIndex());
    /// Inserts a method made by the registration's factory before that row (announced); false
    /// without change for a row outside 0..rowCount, and false when the factory could not make
    /// it (the registration then holds a placeholder there).
    bool insertRow(const std::string& identifier, int row, const QModelIndex& parent = QModelIndex());
    /// Announces that every row may have changed.
    void refresh();

private:
    ASCRegistration& m_registration;
};
}    // namespace Revududu::detail
