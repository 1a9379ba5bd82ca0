#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QSizeGrip;
class QToolButton;
class QVBoxLayout;

namespace Revududu
{
/// A titled panel whose content can be folded away: a header row (a toggle button showing the
/// title, then one button per added action) over the content widget, which the panel owns.
///
/// Every button of the header carries the dynamic property "ExpandableGroupBoxButton" = true,
/// so that a style sheet set on the panel can colour them all (a selected panel's title).
///
/// Given window flags of its own (a frameless sub-window that stays on top), the panel floats
/// as a window: setResizable() gives it a size grip in its lower right corner and
/// setDraggable() lets the user move it by its title.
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
    /// Whether the user can resize the panel's window with a size grip; off by default.
    void setResizable(bool resizable);
    bool isResizable() const { return m_resizable; }
    /// Whether the user can move the panel's window by dragging its title; off by default. A
    /// drag does not fold the panel.
    void setDraggable(bool draggable);
    bool isDraggable() const { return m_draggable; }

signals:
    void expansionChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QHBoxLayout* m_header;
    QToolButton* m_toggle;
    QPointer<QWidget> m_widget;
    QSizeGrip* m_sizeGrip;
    bool m_expanded = true;
    bool m_resizable = false;
    bool m_draggable = false;
    /// Where the title was pressed, globally, and the window's position then.
    QPoint m_pressPosition;
    QPoint m_windowPositionAtPress;
    bool m_pressed = false;
    bool m_dragging = false;
};
}    // namespace Revududu
