/*
 * Lets one floating window edit the attributes of one structure at a time. The menu action leads
 * to inspect(), which loads the attributes, shows the window and replaces the previous link with a
 * new one. Each later edit passes through that link to writeBack(). The link holds bare references
 * to structure and collection, so the watches on the collection must cut it before either goes
 * away.
 */
#include "editor/ui/ASPropertiesBox.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalConnection.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/QtHelpers.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace Revududu::internal
{
ASPropertiesBox::ASPropertiesBox()
    : m_box(std::make_unique<ExpandableGroupBox>(nullptr))
    , m_widget(new PropertiesWidget(nullptr, nullptr))
{
    m_box->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_box->setResizable(true);
    m_box->setDraggable(true);
    auto* close = new QAction(m_box.get());
    close->setIcon(QtHelpers::generateMultiSizeIcon("IconClose.png"));
    m_box->addAction(close);
    ExpandableGroupBox* box = m_box.get();
    // The box is also the connection's context, so the captured pointer is not used after the box
    // is destroyed.
    connect(close, &QAction::triggered, box, [box] { box->hide(); });
    m_box->setWidget(m_widget);
}

ASPropertiesBox::~ASPropertiesBox()
{
    // The watches capture this object, and the collection may outlive it.
    unlink();
}

void ASPropertiesBox::viewModifyAttributes(QMenu* menu, AnatomicalStructure& structure,
                                           AnatomicalStructureCollection& collection, MainWindowBase*)
{
    QAction* action = menu->addAction("Inspect properties");
    action->setStatusTip("Inspect properties");
    // The box may be deleted while the menu is open; the guarded pointer then turns null and the
    // action does nothing.
    QPointer<ASPropertiesBox> self(this);
    AnatomicalStructure* target = &structure;
    AnatomicalStructureCollection* owner = &collection;
    connect(action, &QAction::triggered, action, [self, menu, target, owner] {
        // The structure may have left the collection while the menu was open.
        if (self && owner->anatomicalStructureIndex(target) >= 0)
            self->inspect(menu, *target, *owner);
    });
}

void ASPropertiesBox::inspect(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection)
{
    m_widget->load(&structure.attributes());
    m_box->setTitle(QString::fromStdString("Inspect Properties of \"" + structure.describe() + "\""));
    // A menu at x 100, y 50 and 200 wide puts the box at 200, 60.
    m_box->move(menu->x() + menu->width() / 2, menu->y() + 10);
    m_box->show();

    // Without this, edits would also keep going to the structure inspected before.
    unlink();
    m_link = connect(m_widget, &PropertiesWidget::parameterChanged, m_widget,
                     [this, &structure, &collection](const std::string&) { writeBack(structure, collection); });
    AnatomicalStructure* linked = &structure;
    m_watches.push_back(collection.anatomicalStructureRemoved.connect([this, linked](AnatomicalStructure* removed) {
        if (removed == linked)
        {
            unlink();
            m_box->hide();
        }
    }));
    m_watches.push_back(static_cast<Data&>(collection).signalDeleted.connect([this](const Data*) {
        unlink();
        m_box->hide();
    }));
}

void ASPropertiesBox::unlink()
{
    if (m_link)
        disconnect(m_link);
    // An empty connection tests false, so isLinked() answers false and unlink() can be called
    // repeatedly.
    m_link = {};
    for (auto& watch : m_watches)
        watch->disconnect();
    m_watches.clear();
}

void ASPropertiesBox::writeBack(AnatomicalStructure& structure, AnatomicalStructureCollection& collection)
{
    Properties edited;
    m_widget->store(edited);
    structure.attributes().copyFrom(edited);
    // Emitted after the copy, so that listeners read the edited attributes.
    collection.collectionChanged.emitSignal();
    collection.signalSelectionChanged.emitSignal();
}
}    // namespace Revududu::internal
