#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace Revududu
{
/// A titled panel whose content can be folded away: a header row (a toggle button showing the
/// title, then one button per added action) over the content widget, which the panel owns.
///
/// Every button of the header carries the dynamic property "ExpandableGroupBoxButton" = true,
/// so that a style sheet set on the panel can colour them all (a selected panel's title).
class ExpandableGroupBox : public QWidget
{
    Q_OBJECT

public:
    explicit ExpandableGroupBox(QWidget* parent = nullptr);
    ~ExpandableGroupBox() override;

    /// Shows or hides the content; announces a change of state with expansionChanged.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setTitle(const QString& title);
    QString title() const;
    /// Makes the widget the content (the panel takes it over); the content shown before is
    /// deleted. Null leaves the panel without content.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget.data(); }
    /// Adds a button for the action to the header, after the buttons added before. The panel
    /// does not take the action over.
    void addAction(QAction* action);

signals:
    void expansionChanged(bool expanded);

private:
    QVBoxLayout* m_layout;
    QHBoxLayout* m_header;
    QToolButton* m_toggle;
    QPointer<QWidget> m_widget;
    bool m_expanded = true;
};
}    // namespace Revududu
