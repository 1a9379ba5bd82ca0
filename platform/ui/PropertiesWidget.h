#pragma once

#include "platform/core/Properties.h"

#include <QWidget>

#include <string>
#include <vector>

class QFormLayout;

namespace Revududu
{
/// An editor for the parameters of a property tree (a configurable object's configuration):
/// one row per parameter of the tree's top level, labelled by its "label" attribute (else its
/// name); rows whose "hidden" attribute is set are left out. A flag (type 2) is a check box; a
/// parameter with a "values" attribute (comma-separated) is a choice list, stored as the index
/// for an enumeration (type 8) and as the text otherwise; everything else is edited as its
/// text, which the owner of the tree converts (an unreadable text is the owner's to refuse).
/// Lists of texts are shown but not edited. Sub-trees are kept, not shown.
///
/// The widget keeps its own copy of the tree; store() writes it, with every edit, back.
class PropertiesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PropertiesWidget(const Properties* properties = nullptr, QWidget* parent = nullptr);
    ~PropertiesWidget() override;

    /// Shows the tree's parameters (null shows nothing). When the tree has the same parameters
    /// (names, types and attributes) as the one shown, the editors are updated in place, so an
    /// owner may reload from inside an edit. Emits no parameterChanged.
    void load(const Properties* properties);
    /// Copies the shown tree, edits included, into the given tree (values, defaults, types and
    /// attributes; sub-trees are merged).
    void store(Properties& properties) const;

    /// The editor of a parameter, or null.
    QWidget* editor(const std::string& name) const;

signals:
    /// After the user changed a parameter; the shown tree already holds the new value.
    void parameterChanged(const std::string& name);

private:
    struct Row
    {
        std::string name;
        QWidget* editor;
    };

    void rebuild();
    QWidget* makeEditor(const std::string& name);
    void showValue(const Row& row);
    void edited(const std::string& name, Properties::Value value);

    QFormLayout* m_form;
    Properties m_properties;
    std::vector<Row> m_rows;
};
}    // namespace Revududu
