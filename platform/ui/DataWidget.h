#pragma once

#include "platform/data/DataList.h"

#include <QWidget>

#include <vector>

namespace Revududu
{
class Data;
class DataModel;

/// The host's tree view of the data model, through which data are moved around the tree. It
/// refers to the model, which must outlive it.
///
/// The stand-in shows nothing; it moves the data in the model and records each request.
class DataWidget : public QWidget
{
    Q_OBJECT

public:
    /// One call of moveDataTo.
    struct Move
    {
        DataList data;
        Data* target;
    };

    explicit DataWidget(DataModel& model, QWidget* parent = nullptr);
    ~DataWidget() override;

    /// Moves the listed elements of the model to the target, as dropping them onto it would: into
    /// the target itself when it is a group, else next to it, in its group. A target at the top
    /// level is first put into a new group of its name, in its place, so that what is dropped
    /// onto it stays with it. Elements not in the model, the target itself and groups holding
    /// the target are left where they are; a target not in the model moves nothing.
    void moveDataTo(const DataList& data, Data* target);

    const std::vector<Move>& moves() const { return m_moves; }

private:
    DataModel& m_model;
    std::vector<Move> m_moves;
};
}    // namespace Revududu
