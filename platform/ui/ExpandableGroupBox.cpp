/*
 * Stacks a header row over one content widget and handles folding, resizing and dragging. A click
 * on the toggle flips the expanded state, which sets the arrow and the content's visibility. The
 * toggle's mouse events pass through eventFilter() first: it turns a left press followed by enough
 * movement into a move of the window and leaves the rest to the button.
 */
#include "platform/ui/ExpandableGroupBox.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>

namespace Revududu
{
namespace
{
void markAsHeaderButton(QToolButton* button)
{
    button->setProperty("ExpandableGroupBoxButton", true);
    button->setAutoRaise(true);
}
}    // namespace

ExpandableGroupBox::ExpandableGroupBox(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_header(new QHBoxLayout)
    , m_toggle(new QToolButton(this))
    , m_sizeGrip(new QSizeGrip(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_toggle->setObjectName("ExpandableGroupBoxToggle");
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::DownArrow);
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    markAsHeaderButton(m_toggle);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    m_header->addWidget(m_toggle);
    m_layout->addLayout(m_header);
    m_toggle->installEventFilter(this);
    // Added to the layout only when the content is set, so that it stays below it.
    m_sizeGrip->hide();
}

ExpandableGroupBox::~ExpandableGroupBox() = default;

void ExpandableGroupBox::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (m_widget)
        m_widget->setVisible(expanded);
    emit expansionChanged(expanded);
}

void ExpandableGroupBox::setTitle(const QString& title)
{
    m_toggle->setText(title);
}

QString ExpandableGroupBox::title() const
{
    return m_toggle->text();
}

void ExpandableGroupBox::setWidget(QWidget* widget)
{
    if (widget == m_widget)
        return;
    // The QPointer reads as null if the content was already destroyed elsewhere, and deleting null
    // does nothing.
    delete m_widget.data();
    m_widget = widget;
    if (!widget)
        return;
    // Index 1 is directly below the header and above the size grip, if that is in the layout
    // already. Inserting also makes the panel the widget's parent, hence its owner.
    m_layout->insertWidget(1, widget);
    widget->setVisible(m_expanded);
}

void ExpandableGroupBox::addAction(QAction* action)
{
    QWidget::addAction(action);
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    markAsHeaderButton(button);
    m_header->addWidget(button);
}

void ExpandableGroupBox::setResizable(bool resizable)
{
    m_resizable = resizable;
    // The index is negative while the grip is not in the layout, so switching resizing on again
    // does not add it twice.
    if (resizable && m_layout->indexOf(m_sizeGrip) < 0)
        m_layout->addWidget(m_sizeGrip, 0, Qt::AlignBottom | Qt::AlignRight);
    m_sizeGrip->setVisible(resizable);
}

void ExpandableGroupBox::setDraggable(bool draggable)
{
    m_draggable = draggable;
    m_pressed = m_dragging = false;
}

bool ExpandableGroupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_toggle || !m_draggable)
        return QWidget::eventFilter(watched, event);
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
        {
            m_pressed = true;
            m_dragging = false;
            // Global coordinates, because positions relative to the toggle would shift as the
            // window follows the mouse.
            m_pressPosition = mouse->globalPos();
            m_windowPositionAtPress = window()->pos();
        }
        break;
    }
    case QEvent::MouseMove:
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        // Measured from the press, not from the previous event: a press at (100, 100) and a
        // pointer at (130, 110) give (30, 10), so a window that stood at (400, 300) goes to (430,
        // 310).
        const QPoint moved = mouse->globalPos() - m_pressPosition;
        if (!m_dragging && moved.manhattanLength() < QApplication::startDragDistance())
            break;
        if (!m_dragging)
        {
            m_dragging = true;
            // A button that is not down ignores the release, so the drag does not fold the panel.
            m_toggle->setDown(false);
        }
        window()->move(m_windowPositionAtPress + moved);
        // Kept from the button, which would otherwise go down again under the pointer and take the
        // release for a click.
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
}    // namespace Revududu
