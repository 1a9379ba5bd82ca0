/*
 * Checks the editor widget for a Properties tree: load builds the editors for the visible
 * parameters, finished edits are announced by name, and store writes the values into a tree passed
 * by the caller. Parameters of a sub-tree are addressed by a path such as "Sub/inner" and edited
 * in a group box, unless a custom widget takes over the sub-tree. Loading announces nothing, so a
 * host may load again in answer to a change without starting a loop.
 */
#include "platform/ui/PropertiesWidget.h"

#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
Properties sample()
{
    Properties p;
    p.setParam("enabled", true, false);
    p.setParamType("enabled", PropertiesDetail::Flag);
    p.setParam("mode", 1, 0);
    p.setParamType("mode", PropertiesDetail::Enumeration);
    // An enumeration stores an index into this list: 1 stands for Wireframe, shown without the
    // blank that precedes it here.
    p.setParamAttributes("mode", {{"label", "Mode"}, {"values", "Surface, Wireframe,Intersection"}});
    p.setParam("material", std::string("color"));
    p.setParamType("material", PropertiesDetail::Choice);
    // A choice stores the text itself, so "color" selects the second entry by its name.
    p.setParamAttributes("material", {{"values", "uniform,color"}});
    p.setParam("radius", 2.5);
    p.setParam("secret", 3);
    // Hidden parameters get no editor, but their values still have to come through a store.
    p.setParamAttributes("secret", {{"hidden", "1"}});
    p.addSubProperties("Sub")->setParam("inner", 4);
    return p;
}
}    // namespace

TEST(PropertiesWidgetTest, ShowsOneEditorPerVisibleParameterAndStoresTheTreeUnchanged)
{
    const Properties tree = sample();
    PropertiesWidget widget(&tree);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(widget.editor("enabled"))->isChecked());
    auto* mode = qobject_cast<QComboBox*>(widget.editor("mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->currentText(), "Wireframe");
    EXPECT_EQ(qobject_cast<QComboBox*>(widget.editor("material"))->currentText(), "color");
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget.editor("radius"))->text(), "2.5");
    EXPECT_EQ(widget.editor("secret"), nullptr);

    // The target starts empty, so equality needs the hidden value, the types, the attributes and
    // the sub-tree to be stored as well, not just the edited values.
    Properties stored;
    widget.store(stored);
    EXPECT_EQ(stored, tree);
}

TEST(PropertiesWidgetTest, EditsAreStoredAndAnnouncedByNameLoadingIsNot)
{
    const Properties tree = sample();
    PropertiesWidget widget;
    std::vector<std::string> changes;
    QObject::connect(&widget, &PropertiesWidget::parameterChanged,
                     [&changes](const std::string& name) { changes.push_back(name); });
    widget.load(&tree);
    // The first load builds the editors and the second finds them in place; neither may announce a
    // change.
    widget.load(&tree);
    EXPECT_TRUE(changes.empty());

    // setChecked and setCurrentIndex emit their change signals themselves; the line edit below
    // needs editingFinished sent by hand, as setText does not emit it.
    qobject_cast<QCheckBox*>(widget.editor("enabled"))->setChecked(false);
    qobject_cast<QComboBox*>(widget.editor("mode"))->setCurrentIndex(2);
    qobject_cast<QComboBox*>(widget.editor("material"))->setCurrentIndex(0);
    auto* radius = qobject_cast<QLineEdit*>(widget.editor("radius"));
    radius->setText("7");
    emit radius->editingFinished();
    // The text is still 7, so finishing the edit a second time must not add another "radius".
    emit radius->editingFinished();

    EXPECT_EQ(changes, (std::vector<std::string>{"enabled", "mode", "material", "radius"}))
        << "an unchanged text is not announced again";
    Properties stored;
    widget.store(stored);
    bool enabled = true;
    int mode = 0;
    std::string material;
    double value = 0;
    EXPECT_TRUE(stored.param("enabled", enabled) && stored.param("mode", mode) && stored.param("material", material) &&
                stored.param("radius", value));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(material, "uniform");
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(stored.paramType("mode"), PropertiesDetail::Enumeration);
    EXPECT_EQ(stored.paramAttributes("mode"), tree.paramAttributes("mode"));
}

TEST(PropertiesWidgetTest, LoadingAnotherTreeReplacesTheRowsAndNullClearsThem)
{
    const Properties tree = sample();
    PropertiesWidget widget(&tree);
    Properties other;
    other.setParam("only", std::string("x"));
    widget.load(&other);
    EXPECT_EQ(widget.editor("enabled"), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget.editor("only"))->text(), "x");
    widget.load(nullptr);
    EXPECT_EQ(widget.editor("only"), nullptr);
    Properties stored;
    // With null loaded nothing is left to write, not even the parameters of the tree shown before.
    widget.store(stored);
    EXPECT_TRUE(stored.empty());
}

TEST(PropertiesWidgetTest, SubTreesAreEditedInGroupBoxesAndStoredBack)
{
    Properties tree;
    tree.setParam("selector", std::string("Meshes"));
    Properties* declarations = tree.addSubProperties("Declarations");
    // An empty label still counts as a label: the group box title is empty instead of falling back
    // to "Declarations".
    declarations->setAttributes({{"label", ""}});
    declarations->setParam("alpha", 0.5);
    declarations->setParam("visibility", true);
    declarations->setParamType("visibility", PropertiesDetail::Flag);
    PropertiesWidget widget(&tree);
    std::vector<std::string> changes;
    int hostChanges = 0;
    QObject::connect(&widget, &PropertiesWidget::parameterChanged,
                     [&changes](const std::string& name) { changes.push_back(name); });
    // This signal carries no name; it fires once per edit, so the two edits below bring the count
    // to 2.
    widget.signalChanged.connect([&hostChanges] { ++hostChanges; });

    const QList<QGroupBox*> groups = widget.findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->title(), "") << "titled by the tree's label";
    auto* alpha = qobject_cast<QLineEdit*>(widget.editor("Declarations/alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->text(), "0.5");
    alpha->setText("0.25");
    emit alpha->editingFinished();
    qobject_cast<QCheckBox*>(widget.editor("Declarations/visibility"))->setChecked(false);
    EXPECT_EQ(changes, (std::vector<std::string>{"Declarations/alpha", "Declarations/visibility"}));
    EXPECT_EQ(hostChanges, 2);

    // Starts as a full copy, so store has to update the existing "Declarations"; adding a second
    // one would make the count below 2.
    Properties stored = tree;
    widget.store(stored);
    double value = 0;
    bool visible = true;
    EXPECT_TRUE(stored.param("Declarations/alpha", value));
    EXPECT_EQ(value, 0.25);
    EXPECT_TRUE(stored.param("Declarations/visibility", visible));
    EXPECT_FALSE(visible);
    EXPECT_EQ(stored.subPropertiesAll("Declarations").size(), 1u);

    // Reloading the same layout updates the editors in place.
    QWidget* before = widget.editor("Declarations/alpha");
    widget.load(&tree);
    EXPECT_EQ(widget.editor("Declarations/alpha"), before);
    // The old pointer is still good because the editor was kept; its text goes from the edited
    // 0.25 back to the 0.5 of the tree.
    EXPECT_EQ(alpha->text(), "0.5");
    EXPECT_EQ(hostChanges, 2) << "loading announces nothing";
}

TEST(PropertiesWidgetTest, LabelsSplitCamelCaseUnlessSwitchedOff)
{
    Properties tree;
    tree.setParam("meshAlpha", 1.0);
    tree.setParam("point_size", 1.0);
    auto labels = [](const PropertiesWidget& widget) {
        QStringList texts;
        for (QLabel* label : widget.findChildren<QLabel*>())
            texts << label->text();
        // Sorted so that the comparison does not depend on the order in which the labels are
        // found.
        texts.sort();
        return texts;
    };
    PropertiesWidget split(&tree);
    // A capital inside the name starts a new word and the first letter is raised, while an
    // underscore is left alone.
    EXPECT_EQ(labels(split), (QStringList{"Mesh Alpha", "Point_size"}));
    PropertiesWidget plain;
    // Set before load, since the rows and their labels are only built then.
    plain.setSplitCamelCase(false);
    plain.load(&tree);
    EXPECT_EQ(labels(plain), (QStringList{"meshAlpha", "point_size"}));
}

namespace
{
/// An editor of a sub-tree holding "inner".
struct InnerEditor : QWidget, Configurable
{
    // The name has to match the one in the sub-tree, as values are passed by name in both
    // directions.
    Parameter<int> inner{"inner", 0, this};
};
}    // namespace

TEST(PropertiesWidgetTest, ACustomWidgetShowsItsSubTreeAndPassesValuesBothWays)
{
    const Properties tree = sample();
    PropertiesWidget widget;
    std::vector<std::string> changes;
    QObject::connect(&widget, &PropertiesWidget::parameterChanged,
                     [&changes](const std::string& name) { changes.push_back(name); });
    auto* custom = new InnerEditor;
    // Hands the widget over, so the test never deletes it. It is installed before any tree is
    // loaded and filled by the load that follows.
    widget.setCustomWidget("Sub", custom);
    widget.load(&tree);
    EXPECT_EQ(custom->inner.value(), 4);
    // The parent is never shown, so isVisible would be false; isVisibleTo tells whether the editor
    // would appear along with it.
    EXPECT_TRUE(custom->isVisibleTo(&widget));
    EXPECT_EQ(widget.editor("Sub/inner"), nullptr) << "in place of the sub-tree's own editor";

    custom->inner.setValue(9);
    // An edit inside the custom widget is announced under the sub-tree's name, not as "Sub/inner".
    EXPECT_EQ(changes, std::vector<std::string>{"Sub"});
    Properties stored;
    widget.store(stored);
    int inner = 0;
    EXPECT_TRUE(stored.param("Sub/inner", inner));
    EXPECT_EQ(inner, 9);

    widget.load(&tree);
    // The load sets 9 back to 4 through the same parameter whose edit was announced above, so the
    // widget must not pass that change on.
    EXPECT_EQ(custom->inner.value(), 4) << "loading again configures it";
    EXPECT_EQ(changes.size(), 1u) << "and announces nothing";

    QPointer<InnerEditor> replaced = custom;
    // Null removes the custom widget at once, and the sub-tree's own editor returns without
    // another load.
    widget.setCustomWidget("Sub", nullptr);
    EXPECT_TRUE(replaced.isNull()) << "the widget owned it";
    EXPECT_NE(widget.editor("Sub/inner"), nullptr) << "the sub-tree's own editor is back";
}
