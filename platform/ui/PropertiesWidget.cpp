/*
 * Shows a property tree as a form and writes the user's edits into its own copy of that tree,
 * m_properties. load() swaps the copy and either refreshes the existing editors or, when the
 * layout differs, calls rebuild(), which makes an editor for each visible parameter and a group
 * for each sub-tree. An edit travels from the editor's signal through edited(), or for a sub-tree
 * through the nested widget or customEdited(); the copy is updated before parameterChanged and
 * signalChanged go out. m_groups follows the order of the sub-trees, because load() pairs the two
 * by index.
 */
#include "platform/ui/PropertiesWidget.h"

#include "platform/core/Configurable.h"
#include "platform/core/String.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace Revududu
{
namespace
{
bool isHiddenParameter(const Properties& properties, const std::string& name)
{
    const std::string* hidden = properties.paramAttribute(name, "hidden");
    return hidden && (*hidden == "1" || *hidden == "true");
}

std::vector<std::string> choices(const Properties& properties, const std::string& name)
{
    const std::string* values = properties.paramAttribute(name, "values");
    return values ? String::split(*values, ",", String::SplitOptions(String::Trim)) : std::vector<std::string>{};
}

Properties::Value textValue(std::string text)
{
    return Properties::Value{Properties::Value::Shape::Text, std::move(text), {}};
}

/// Whether the two trees would show the same rows: the same parameters with the same types and
/// attributes and the same sub-trees laid out alike, whatever their values.
bool sameRows(const Properties& a, const Properties& b)
{
    const std::vector<std::string> names = a.paramNames();
    if (names != b.paramNames())
        return false;
    for (const std::string& name : names)
        if (a.paramType(name) != b.paramType(name) || a.paramAttributes(name) != b.paramAttributes(name))
            return false;
    const std::vector<Properties*> subsA = a.subPropertiesList();
    const std::vector<Properties*> subsB = b.subPropertiesList();
    if (subsA.size() != subsB.size())
        return false;
    // Sub-trees are compared pairwise by position because load() later hands the sub-tree at index
    // i to the group at index i.
    for (std::size_t i = 0; i < subsA.size(); ++i)
        if (subsA[i]->name() != subsB[i]->name() || subsA[i]->attributes() != subsB[i]->attributes() ||
            !sameRows(*subsA[i], *subsB[i]))
            return false;
    return true;
}

// Puts a space before a capital that follows a lower-case letter or a digit, and capitalises the
// first character. "slice2Depth" becomes "Slice2 Depth"; a run of capitals stays together, so
// "rawCTData" becomes "Raw CTData".
std::string splitAtCamelCaseHumps(const std::string& name)
{
    std::string words;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        const auto previous = i ? static_cast<unsigned char>(name[i - 1]) : 0;
        if (i && std::isupper(c) && (std::islower(previous) || std::isdigit(previous)))
            words += ' ';
        words += char(i ? c : std::toupper(c));
    }
    return words;
}

const std::string* treeAttribute(const Properties& tree, std::string_view name)
{
    for (const Properties::Attribute& attribute : tree.attributes())
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

Configurable* configurableOf(QWidget* widget)
{
    return dynamic_cast<Configurable*>(widget);
}

QString joined(const TextList& items)
{
    QStringList list;
    for (const std::string_view item : items)
        list << QString::fromUtf8(item.data(), qsizetype(item.size()));
    return list.join(", ");
}
}    // namespace

PropertiesWidget::PropertiesWidget(const Properties* properties, QWidget* parent)
    : QWidget(parent)
    , m_form(new QFormLayout(this))
{
    load(properties);
}

PropertiesWidget::~PropertiesWidget() = default;

void PropertiesWidget::load(const Properties* properties)
{
    Properties shownBefore = std::move(m_properties);
    m_properties = properties ? *properties : Properties();
    if (!sameRows(m_properties, shownBefore) || (m_rows.empty() && m_groups.empty()))
        return rebuild();
    for (const Row& row : m_rows)
        showValue(row);
    // rebuild() added one group per sub-tree in this order, and sameRows() has found their number
    // unchanged, so i is valid in both lists.
    const std::vector<Properties*> subs = m_properties.subPropertiesList();
    for (std::size_t i = 0; i < m_groups.size(); ++i)
    {
        if (m_groups[i].editor)
            m_groups[i].editor->load(subs[i]);
        else
            configureCustom(m_customWidgets.at(m_groups[i].name), *subs[i]);
    }
}

void PropertiesWidget::setCustomWidget(const std::string& name, QWidget* widget)
{
    // The old entry leaves the map before its widget is deleted. Passing the widget that is
    // already set deletes it too, so the pointer is cleared to keep the code below from using it.
    if (auto it = m_customWidgets.find(name); it != m_customWidgets.end())
    {
        QWidget* previous = it->second;
        m_customWidgets.erase(it);
        if (previous == widget)
            widget = nullptr;
        delete previous;
    }
    if (widget)
    {
        widget->setParent(this);
        widget->hide();
        m_customWidgets[name] = widget;
        if (Configurable* custom = configurableOf(widget))
            custom->signalParametersChanged.connect(&m_receiver, [this, name] { customEdited(name); });
    }
    // The group on screen may be a box whose custom widget is now gone. load() looks such widgets
    // up with at(), which throws when the entry is missing, so the form is rebuilt at once.
    if (m_properties.subProperties(name))
        rebuild();
}

void PropertiesWidget::configureCustom(QWidget* custom, const Properties& tree)
{
    Configurable* configurable = configurableOf(custom);
    if (!configurable)
        return;
    // Loading announces nothing, whatever the widget announces while it takes the values.
    m_configuringCustom = true;
    configurable->configure(&tree);
    m_configuringCustom = false;
}

void PropertiesWidget::customEdited(const std::string& name)
{
    if (m_configuringCustom)
        return;
    Properties* tree = m_properties.subProperties(name);
    auto it = m_customWidgets.find(name);
    // A rebuild empties m_groups first and enters a custom group only after configuring its
    // widget, so a change signal from a widget that is not listed yet is dropped here.
    const bool shown = std::any_of(m_groups.begin(), m_groups.end(),
                                   [&](const Group& group) { return !group.editor && group.name == name; });
    if (!tree || it == m_customWidgets.end() || !shown)
        return;
    configurableOf(it->second)->configuration(tree);
    emit parameterChanged(name);
    signalChanged.emitSignal();
}

void PropertiesWidget::releaseCustomWidgets()
{
    // Rows are deleted with what they hold: custom widgets are taken out first, to be shown again.
    for (auto& [name, widget] : m_customWidgets)
    {
        widget->setParent(this);
        widget->hide();
    }
}

void PropertiesWidget::store(Properties& properties) const
{
    properties.copyFrom(m_properties);
}

// Rows are searched first, so a parameter whose own name contains a slash is still found.
// Otherwise the name is cut at the first slash: "A/B/x" asks group A for "B/x", which asks B for
// "x". Groups with a custom widget have no editor and are passed over.
QWidget* PropertiesWidget::editor(const std::string& name) const
{
    for (const Row& row : m_rows)
        if (row.name == name)
            return row.editor;
    if (const std::size_t slash = name.find('/'); slash != std::string::npos)
        for (const Group& group : m_groups)
            if (group.editor && group.name == name.substr(0, slash))
                return group.editor->editor(name.substr(slash + 1));
    return nullptr;
}

std::string PropertiesWidget::labelFor(const std::string& name) const
{
    return m_splitCamelCase ? splitAtCamelCaseHumps(name) : name;
}

void PropertiesWidget::rebuild()
{
    releaseCustomWidgets();
    // removeRow() also deletes the row's widgets, so the pointers in m_rows and m_groups are
    // invalid from here until both lists are cleared.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_rows.clear();
    m_groups.clear();
    for (const std::string& name : m_properties.paramNames())
    {
        if (isHiddenParameter(m_properties, name))
            continue;
        const std::string* label = m_properties.paramAttribute(name, "label");
        Row row{name, makeEditor(name)};
        m_form->addRow(QString::fromStdString(label ? *label : labelFor(name)), row.editor);
        m_rows.push_back(row);
        showValue(row);
    }
    const std::vector<Properties*> subs = m_properties.subPropertiesList();
    for (std::size_t i = 0; i < subs.size(); ++i)
        addGroup(i, *subs[i]);
}

void PropertiesWidget::addCustomGroup(QWidget* custom, const Properties& tree)
{
    const std::string* label = treeAttribute(tree, "label");
    auto* box = new QGroupBox(QString::fromStdString(label ? *label : labelFor(tree.name())), this);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(custom);
    // releaseCustomWidgets() and setCustomWidget() hid the widget explicitly, and showing its
    // parent does not undo that.
    custom->show();
    configureCustom(custom, tree);
    m_form->addRow(box);
    m_groups.push_back(Group{tree.name(), nullptr});
}

void PropertiesWidget::addGroup(std::size_t index, const Properties& tree)
{
    // A widget can sit in only one box, so with several sub-trees of one name the first gets the
    // custom widget and the others get nested editors.
    const bool firstOfItsName = std::none_of(m_groups.begin(), m_groups.end(),
                                             [&](const Group& group) { return group.name == tree.name(); });
    if (auto custom = m_customWidgets.find(tree.name()); custom != m_customWidgets.end() && firstOfItsName)
        return addCustomGroup(custom->second, tree);
    const std::string* label = treeAttribute(tree, "label");
    auto* box = new QGroupBox(QString::fromStdString(label ? *label : labelFor(tree.name())), this);
    auto* layout = new QVBoxLayout(box);
    // Created without a tree so that the camel-case setting is in place before load() makes the
    // labels.
    auto* nested = new PropertiesWidget(nullptr, box);
    nested->setSplitCamelCase(m_splitCamelCase);
    nested->load(&tree);
    layout->addWidget(nested);
    m_form->addRow(box);
    m_groups.push_back(Group{tree.name(), nested});
    connect(nested, &PropertiesWidget::parameterChanged, this, [this, index, nested](const std::string& name) {
        // The sub-tree is fetched by index on each change: a refresh in load() replaces
        // m_properties while this connection lives on, so a kept pointer could point into the old
        // tree.
        const std::vector<Properties*> subs = m_properties.subPropertiesList();
        if (index >= subs.size())
            return;
        nested->store(*subs[index]);
        emit parameterChanged(subs[index]->name() + "/" + name);
        signalChanged.emitSignal();
    });
}

QWidget* PropertiesWidget::makeEditor(const std::string& name)
{
    if (m_properties.paramType(name) == PropertiesDetail::Flag)
    {
        auto* box = new QCheckBox(this);
        connect(box, &QCheckBox::toggled, this,
                [this, name](bool on) { edited(name, textValue(on ? "1" : "0")); });
        return box;
    }
    if (std::vector<std::string> options = choices(m_properties, name); !options.empty())
    {
        auto* list = new QComboBox(this);
        for (const std::string& option : options)
            list->addItem(QString::fromStdString(option));
        const bool byIndex = m_properties.paramType(name) == PropertiesDetail::Enumeration;
        // Connected after filling, because the first item added to an empty combo box becomes
        // current and would count as an edit. With the options low, mid and high, picking high
        // stores "2" for an enumeration and "high" for other types.
        connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, name, list, byIndex](int index) {
            edited(name, textValue(byIndex ? std::to_string(index) : list->itemText(index).toStdString()));
        });
        return list;
    }
    auto* line = new QLineEdit(this);
    const Properties::Value* value = m_properties.paramValue(name);
    // With no connection made, a list cannot be overwritten by its joined display text.
    if (value && value->shape == Properties::Value::Shape::List)
    {
        line->setReadOnly(true);
        return line;
    }
    connect(line, &QLineEdit::editingFinished, this, [this, name, line] {
        // editingFinished also comes when the field is left unchanged, so the text is compared
        // with the stored one first and merely passing through the field announces nothing.
        const Properties::Value* current = m_properties.paramValue(name);
        const std::string text = line->text().toStdString();
        if (!current || current->shape != Properties::Value::Shape::Text || current->text != text)
            edited(name, textValue(text));
    });
    return line;
}

void PropertiesWidget::showValue(const Row& row)
{
    // Setting a check box or combo box emits the same signals as a user's change; unblocked, a
    // load would end up in edited().
    const QSignalBlocker blocker(row.editor);
    const Properties::Value* value = m_properties.paramValue(row.name);
    if (auto* box = qobject_cast<QCheckBox*>(row.editor))
    {
        bool on = false;
        m_properties.param(row.name, on);
        box->setChecked(on);
    }
    else if (auto* list = qobject_cast<QComboBox*>(row.editor))
    {
        int index = -1;
        if (m_properties.paramType(row.name) == PropertiesDetail::Enumeration)
            m_properties.param(row.name, index);
        else if (value)
            index = list->findText(QString::fromStdString(value->text));
        // -1 shows no selection; it is used for an unknown text or an index outside the list, such
        // as 5 with three options.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    }
    else if (auto* line = qobject_cast<QLineEdit*>(row.editor))
    {
        if (!value)
            line->clear();
        else if (value->shape == Properties::Value::Shape::List)
            line->setText(joined(value->items));
        else
            line->setText(QString::fromStdString(value->text));
    }
}

void PropertiesWidget::edited(const std::string& name, Properties::Value value)
{
    m_properties.setParamValue(name, std::move(value));
    emit parameterChanged(name);
    signalChanged.emitSignal();
}
}    // namespace Revududu
