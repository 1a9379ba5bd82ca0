#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

class QTableView;

namespace Revududu::internal
{
/// Draws an eye in one column of a table, open for a visible row and crossed for a hidden one
/// (the row's visibilityRole value), and toggles it when the user clicks it: a release of the
/// left button on the cell sets the negated flag through the model's setData.
///
/// The eye is drawn 24 pixels wide times the user's interface scaling; its pixmaps are made on
/// the first paint and again when scaling or device pixel ratio change.
class VisibilityDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    /// A child of the view it serves.
    VisibilityDelegate(int column, QTableView* view);
    ~VisibilityDelegate() override;

    /// Rebuilds both pixmaps when the scale factor changed since they were made.
    void updateIcons() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    const QPixmap& visiblePixmap() const { return m_visiblePixmap; }
    const QPixmap& hiddenPixmap() const { return m_hiddenPixmap; }

private:
    int m_column;
    QTableView* m_view;
    // A cache of what the current scaling looks like, refreshed while painting.
    mutable double m_scaleFactor = -1;
    mutable QPixmap m_visiblePixmap;
    mutable QPixmap m_hiddenPixmap;
};
}    // namespace Revududu::internal
