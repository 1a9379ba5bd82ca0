#include "platform/ui/ExpandableGroupBox.h"

#include <QAction>
#include <QHBoxLayout>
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
    delete m_widget.data();
    m_widget = widget;
    if (!widget)
        return;
    m_layout->addWidget(widget);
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
}    // namespace Revududu
