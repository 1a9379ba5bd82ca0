#include "display/ui/ASCDataDisplayHandlerBase.h"

#include "display/ASCDisplayOptions.h"
#include "display/ASCVisualiser.h"
#include "display/CollectionViewRule.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalBlocker.h"
#include "platform/display/GlView.h"
#include "platform/display/View.h"
#include "platform/ui/DisplayBase.h"
#include "platform/ui/PropertiesWidget.h"

#include <QVBoxLayout>
#include <QWidget>

namespace Revududu
{
namespace
{
constexpr const char* styleSheetsName = "StyleSheets";

/// The panel of a collection's plain display parameters: a properties editor over the display
/// options' configuration without the style sheets, which are never changed from here. Every
/// edit configures the display options at once; every change of the display options, from
/// here or elsewhere, reloads the editor and redraws the display.
///
/// The panel does not own the collection or the display; a deleted collection leaves it inert.
class ASCDisplayOptionsWidget : public QWidget, public SignalReceiver
{
public:
    ASCDisplayOptionsWidget(AnatomicalStructureCollection* collection, GUI::DisplayBase* display, GUI::View*)
        : m_collection(collection)
        , m_display(display)
    {
        auto* layout = new QVBoxLayout(this);
        ASCDisplayOptions& options = displayOptions();
        options.configuration(&m_properties);
        m_properties.removeSubProperties(styleSheetsName);
        m_propertiesWidget = new PropertiesWidget(&m_properties);
        layout->addWidget(m_propertiesWidget);
        QObject::connect(m_propertiesWidget, &PropertiesWidget::parameterChanged, this,
                         [this](const std::string&) { writeBack(); });
        options.signalParametersChanged.connect(this, [this] { refresh(); });
        m_collection->signalDeleted.connect(this, [this](const Data*) { m_collection = nullptr; });
    }

    ~ASCDisplayOptionsWidget() override
    {
        // The editor goes with the QWidget base, after this panel's own members: nothing it
        // announces on its way may reach them.
        QObject::disconnect(m_propertiesWidget, nullptr, this, nullptr);
    }

private:
    ASCDisplayOptions& displayOptions() { return m_collection->components().getOrCreate<ASCDisplayOptions>(); }

    void writeBack()
    {
        if (!m_collection)
            return;
        m_propertiesWidget->store(m_properties);
        ASCDisplayOptions& options = displayOptions();
        m_properties.removeSubProperties(styleSheetsName);
        options.configure(&m_properties);
    }

    void refresh()
    {
        if (!m_collection)
            return;
        ASCDisplayOptions& options = displayOptions();
        const SignalBlocker blocker(options.signalParametersChanged, *this);
        options.configuration(&m_properties);
        m_properties.removeSubProperties(styleSheetsName);
        m_propertiesWidget->load(&m_properties);
        m_display->refresh();
    }

    PropertiesWidget* m_propertiesWidget = nullptr;
    Properties m_properties;
    AnatomicalStructureCollection* m_collection;
    GUI::DisplayBase* m_display;
};

AnatomicalStructureCollection* asCollection(const Data* data)
{
    return const_cast<AnatomicalStructureCollection*>(dynamic_cast<const AnatomicalStructureCollection*>(data));
}
}    // namespace

ASCDataDisplayHandlerBase::ASCDataDisplayHandlerBase(VisualiserFactory factory)
    : m_factory(std::move(factory))
{
}

ASCDataDisplayHandlerBase::~ASCDataDisplayHandlerBase()
{
    // The factory first, then the visualisers (each leaving its views clean), then the
    // receiver base with every connection.
    m_factory = nullptr;
    m_visualisers.clear();
}

bool ASCDataDisplayHandlerBase::handlesType(const Data* data) const
{
    return asCollection(data) != nullptr;
}

bool ASCDataDisplayHandlerBase::canBeShownInView(const Data* data, const GUI::View& view) const
{
    if (!data || !handlesType(data))
        return false;
    return collectionFitsView(asCollection(data)->is2d(), view.glView());
}

void ASCDataDisplayHandlerBase::show(Data* data, GUI::View& view)
{
    if (!handlesType(data))
        return;
    AnatomicalStructureCollection& collection = *asCollection(data);
    if (!m_visualisers.contains(data) && !createVisualiser(data, collection))
        return;

    ASCVisualiser& visualiser = *m_visualisers.at(data);
    getOrCreateDisplayOptions(*data);
    GlView* glView = &view.glView();
    if (!visualiser.views().contains(glView) && collectionFitsView(collection.is2d(), *glView))
        visualiser.views().insert(glView);
    visualiser.addToViews(visualiser.views());
    // Everyone listening hears it, the restyle among them, which also places the images into
    // the slice views.
    collection.signalSelectionChanged.emitSignal();
}

bool ASCDataDisplayHandlerBase::createVisualiser(Data* data, AnatomicalStructureCollection& collection)
{
    std::unique_ptr<ASCVisualiser> created = m_factory(collection);
    if (!created)
        return false;
    ASCVisualiser& visualiser = *(m_visualisers[data] = std::move(created));
    ASCDisplayOptions& options = getOrCreateDisplayOptions(*data);
    data->signalDeleted.connect(this, &ASCDataDisplayHandlerBase::onDataDeleted);
    // A structure added by one of these calls is shown by the visualiser itself; the count is
    // read afresh each time.
    for (int index = 0; index < collection.numAnatomicalStructures(); ++index)
        visualiser.onAdd(collection.anatomicalStructure(index));

    const auto restyleData = [this, data] { restyle(data); };
    options.signalParametersChanged.connect(this, restyleData);
    collection.signalSelectionChanged.connect(this, restyleData);
    collection.collectionChanged.connect(this, restyleData);
    data->signalTransformationChanged.connect(this, [restyleData](const Data*) { restyleData(); });
    return true;
}

void ASCDataDisplayHandlerBase::hide(Data* data, GUI::View& view)
{
    const auto found = m_visualisers.find(data);
    if (found == m_visualisers.end())
        return;
    ASCVisualiser& visualiser = *found->second;
    GlView* glView = &view.glView();
    if (!visualiser.views().contains(glView))
        return;
    visualiser.removeFromViews(std::set<GlView*>{glView});
    visualiser.views().erase(glView);
}

void ASCDataDisplayHandlerBase::onViewDeleted(GUI::View& view)
{
    for (const auto& [data, visualiser] : m_visualisers)
    {
        GlView* glView = &view.glView();
        if (!visualiser->views().contains(glView))
            continue;
        visualiser->removeFromViews(std::set<GlView*>{glView});
        visualiser->views().erase(glView);
    }
}

QWidget* ASCDataDisplayHandlerBase::createDisplayOptionsWidget(Data* data, GUI::DisplayBase& display,
                                                               GUI::View& view) const
{
    const auto found = m_visualisers.find(data);
    if (found == m_visualisers.end() || !found->second->views().contains(&view.glView()))
        return nullptr;
    return new ASCDisplayOptionsWidget(asCollection(data), &display, &view);
}

ASCDisplayOptions& ASCDataDisplayHandlerBase::getOrCreateDisplayOptions(Data& data)
{
    return data.components().getOrCreate<ASCDisplayOptions>();
}

void ASCDataDisplayHandlerBase::onDataDeleted(const Data* data)
{
    // Out of the map first: the visualiser's destruction (its objects leaving the views) sees a
    // handler that no longer knows the data.
    auto forgotten = m_visualisers.extract(data);
}

ASCVisualiser* ASCDataDisplayHandlerBase::visualiser(const Data* data) const
{
    const auto found = m_visualisers.find(data);
    return found == m_visualisers.end() ? nullptr : found->second.get();
}

void ASCDataDisplayHandlerBase::restyle(const Data* data)
{
    const auto found = m_visualisers.find(data);
    if (found == m_visualisers.end())
    {
        static constexpr const char* category = "RivizedPlugin.ASCDataDisplayHandler";
        Log::log(Log::Error, category, "Missing ASCVisualiser object in update");
        return;
    }
    found->second->updateAll();
}
}    // namespace Revududu
