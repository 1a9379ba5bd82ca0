#pragma once

#include "platform/core/Properties.h"
#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QFormLayout;

namespace Revududu
{
/// An editor for the parameters of a property tree (a configurable object's configuration):
/// one row per parameter of the tree's top level, labelled by its "label" attribute (else its
/// name, split at camel-case humps unless that is switched off); rows whose "hidden" attribute
/// is set are left out. A flag (type 2) is a check box; a parameter with a "values" attribute
/// (comma-separated) is a choice list, stored as the index for an enumeration (type 8) and as
/// the text otherwise; everything else is edited as its text, which the owner of the tree
/// converts (an unreadable text is the owner's to refuse). Lists of texts are shown but not
/// edited. Each sub-tree is shown below the parameters as a group box (titled by the tree's
/// "label" attribute, else its name) holding an editor of its own, or the custom widget set for
/// its name.
///
/// The widget keeps its own copy of the tree; store() writes it, with every edit, back.
class PropertiesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PropertiesWidget(const Properties* properties = nullptr, QWidget* parent = nullptr);
    ~PropertiesWidget() override;

    /// Shows the tree's parameters and sub-trees (null shows nothing). When the tree has the
    /// same layout (names, types and attributes, sub-trees alike) as the one shown, the
    /// editors are updated in place, so an owner may reload from inside an edit. Announces
    /// nothing.
    void load(const Properties* properties);
    /// Copies the shown tree, edits included, into the given tree (values, defaults, types and
    /// attributes; sub-trees are merged).
    void store(Properties& properties) const;

    /// Whether labels made from parameter names are split at camel-case humps ("meshAlpha"
    /// shows as "Mesh Alpha"); on by default. Applies from the next load of a new layout.
    void setSplitCamelCase(bool split) { m_splitCamelCase = split; }

    /// Shows the widget in place of the editor of the top-level sub-tree of that name, from now
    /// on, and takes it over (a widget set before for that name is deleted; null removes it).
    /// When the widget is a Configurable, values pass both ways: each load configures it with
    /// the sub-tree, and when its change signal fires the sub-tree is read back from it with
    /// configuration(), then parameterChanged(name) is emitted.
    void setCustomWidget(const std::string& name, QWidget* widget);

    /// The editor of a parameter, or null; "Group/name" reaches into the first sub-tree
    /// called "Group".
    QWidget* editor(const std::string& name) const;

    /// After every edit by the user, with parameterChanged; the host's signal for owners that
    /// do not listen to Qt signals.
    Signal signalChanged;

signals:
    /// After the user changed a parameter ("Group/name" for one of a sub-tree); the shown tree
    /// already holds the new value.
    void parameterChanged(const std::string& name);

private:
    struct Row
    {
        std::string name;
        QWidget* editor;
    };
    struct Group
    {
        std::string name;
        /// Null for a sub-tree shown by a custom widget.
        PropertiesWidget* editor;
    };

    void rebuild();
    QWidget* makeEditor(const std::string& name);
    void addGroup(std::size_t index, const Properties& tree);
    void addCustomGroup(QWidget* custom, const Properties& tree);
    void configureCustom(QWidget* custom, const Properties& tree);
    void customEdited(const std::string& name);
    void releaseCustomWidgets();
    void showValue(const Row& row);
    void edited(const std::string& name, Properties::Value value);
    std::string labelFor(const std::string& name) const;

    QFormLayout* m_form;
    Properties m_properties;
    std::vector<Row> m_rows;
    std::vector<Group> m_groups;
    bool m_splitCamelCase = true;
    /// Children of this widget, whatever row shows them.
    std::map<std::string, QWidget*> m_customWidgets;
    bool m_configuringCustom = false;
    SignalReceiver m_receiver;
};
}    // namespace Revududu
