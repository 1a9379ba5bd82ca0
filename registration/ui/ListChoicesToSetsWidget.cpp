/*
 * Shows a table with one check box per element and translates between the boxes and one list of
 * elements per choice in a Properties object. setElements builds the rows, configure sets their
 * boxes from the lists, and configuration writes the lists back from what getSelections reads.
 * They share m_rows, which ties an element to its box, so setElements has to run before configure:
 * lists loaded earlier find no rows to set.
 */
#include "registration/ui/ListChoicesToSetsWidget.h"

#include "platform/core/Properties.h"
#include "registration/ui/CustomHeaderedTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Revududu::detail
{
namespace
{
/// A plain widget with a horizontal box layout without margins holding a label.
QWidget* labelledHeaderWidget(const QString& text)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(text, widget));
    return widget;
}
}    // namespace

ListChoicesToSetsWidget::ListChoicesToSetsWidget(std::vector<std::string> choices, QWidget* parent)
    : QWidget(parent)
    , m_table(nullptr)
    , m_choices(std::move(choices))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new CustomHeaderedTable(this);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({"", ""});

    if (m_choices.size() <= 2)
    {
        m_defaultCheckbox = new QCheckBox;
        // The clicked signal comes from a user's click and not from setChecked, so switching the
        // rows here does not fire their own handlers. One click on the header box therefore gives
        // one change signal, however many rows there are.
        connect(m_defaultCheckbox, &QCheckBox::clicked, m_defaultCheckbox, [this] {
            for (const Row& row : m_rows)
                row.checkbox->setChecked(m_defaultCheckbox->isChecked());
            signalParametersChanged.emitSignal();
        }, Qt::DirectConnection);
        QWidget* defaultHeader = labelledHeaderWidget("Default");
        defaultHeader->layout()->addWidget(m_defaultCheckbox);
        m_table->header().SetItemWidget(1, defaultHeader);
    }
    m_table->header().SetItemWidget(0, labelledHeaderWidget("Structure"));

    m_table->header().setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->header().setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->header().setMinimumHeight(35);
    m_table->header().setDefaultAlignment(Qt::AlignLeft);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
}

ListChoicesToSetsWidget::~ListChoicesToSetsWidget() = default;

void ListChoicesToSetsWidget::setElements(const std::vector<std::string>& elements,
                                          const std::vector<std::string>& descriptions)
{
    // The old rows go first because their check box pointers belong to cell widgets that the table
    // deletes when it shrinks or gets new cells.
    m_rows.clear();
    m_table->setRowCount(int(elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        const std::string& description = i < descriptions.size() ? descriptions[i] : elements[i];
        auto* item = new QTableWidgetItem(QString::fromStdString(description));
        item->setData(Qt::ToolTipRole, QString::fromStdString(elements[i]));
        m_table->setItem(int(i), 0, item);

        auto* cell = new QWidget;
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(5, 0, 5, 0);
        cellLayout->addStretch();
        auto* checkbox = new QCheckBox(cell);
        connect(checkbox, &QCheckBox::clicked, checkbox, [this] { signalParametersChanged.emitSignal(); },
                Qt::DirectConnection);
        m_table->setCellWidget(int(i), 1, cell);
        m_rows.push_back(Row{elements[i], description, checkbox});
    }
}

std::map<std::string, std::string> ListChoicesToSetsWidget::getSelections() const
{
    std::map<std::string, std::string> selections;
    for (const Row& row : m_rows)
    {
        if (!row.checkbox)
            continue;
        // The index is 0 for checked and 1 for unchecked. With a single choice, 1 lies outside the
        // list, and the erase below also drops what an earlier row of the same element had put in.
        const std::size_t choice = row.checkbox->isChecked() ? 0 : 1;
        if (choice < m_choices.size())
            selections[row.element] = m_choices[choice];
        else
            selections.erase(row.element);
    }
    return selections;
}

void ListChoicesToSetsWidget::configuration(Properties* properties) const
{
    if (m_defaultCheckbox)
        properties->setParam("default", m_defaultCheckbox->isChecked());
    // Elements are listed in the sorted order of the map, not in row order, and a choice nobody
    // has is still written, as an empty list.
    const std::map<std::string, std::string> selections = getSelections();
    for (const std::string& choice : m_choices)
    {
        std::vector<std::string> elements;
        for (const auto& [element, chosen] : selections)
            if (chosen == choice)
                elements.push_back(element);
        properties->setParam(choice, elements);
    }
}

void ListChoicesToSetsWidget::configure(const Properties* properties)
{
    if (!properties)
        return;
    bool defaultValue = false;
    properties->param("default", defaultValue);
    if (m_defaultCheckbox)
        m_defaultCheckbox->setChecked(defaultValue);

    // Marks the rows that some list names; the others take the default at the end. With rows A, B,
    // C, "selected" = [A], "not_selected" = [B] and a default of true, A is checked, B unchecked
    // and C checked.
    std::vector<bool> set(m_rows.size(), false);
    for (std::size_t k = 0; k < m_choices.size(); ++k)
    {
        std::vector<std::string> listed;
        if (!properties->param(m_choices[k], listed))
            continue;
        for (std::size_t r = 0; r < m_rows.size(); ++r)
        {
            if (std::find(listed.begin(), listed.end(), m_rows[r].element) == listed.end())
                continue;
            // An element named in several lists follows the last of them, since the choices are
            // gone through in order.
            m_rows[r].checkbox->setChecked(k == 0);
            set[r] = true;
        }
    }
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (!set[r])
            m_rows[r].checkbox->setChecked(defaultValue);
}
}    // namespace Revududu::detail
