/*
 * Presents the registration's method sequence to Qt views without storing it: the row count is
 * read from the registration on each call. Insertions and removals go through to the registration
 * between Qt's begin and end calls, which lets views and persistent indexes follow.
 */
#include "registration/ui/RegistrationSequenceModel.h"

#include "registration/ASCRegistration.h"

namespace Revududu::detail
{
RegistrationSequenceModel::RegistrationSequenceModel(ASCRegistration& registration, QObject* parent)
    : QAbstractListModel(parent)
    , m_registration(registration)
{
}

RegistrationSequenceModel::~RegistrationSequenceModel() = default;

int RegistrationSequenceModel::rowCount(const QModelIndex&) const
{
    return int(m_registration.registrationSequence().size());
}

QVariant RegistrationSequenceModel::data(const QModelIndex&, int) const
{
    return {};
}

bool RegistrationSequenceModel::removeRow(int row, const QModelIndex& parent)
{
    if (row < 0 || row >= rowCount())
        return false;
    // Must come before the change, while the row still exists for the views to let go of.
    beginRemoveRows(parent, row, row);
    m_registration.removeFromRegistrationSequence(row, false);
    endRemoveRows();
    return true;
}

bool RegistrationSequenceModel::insertRow(const std::string& identifier, int row, const QModelIndex& parent)
{
    // A row equal to the count is allowed and appends.
    if (row < 0 || row > rowCount())
        return false;
    beginInsertRows(parent, row, row);
    const bool inserted = m_registration.insertIntoRegistrationSequence(row, identifier, false);
    endInsertRows();
    return inserted;
}

void RegistrationSequenceModel::refresh()
{
    beginResetModel();
    endResetModel();
}
}    // namespace Revududu::detail
