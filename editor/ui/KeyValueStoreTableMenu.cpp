// The context menus of the store tables: removing and inspecting entries, centring the views on
// them, and exchanging values with the host's annotations (meshes, point clouds, keypoints,
// splines) or data (images, graphs).

#include "editor/ui/KeyValueStoreTableModel.h"
#include "editor/ui/StoreTableMenuKind.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/KeyValueStoreLog.h"
#include "platform/core/Log.h"
#include "platform/data/DataModel.h"
#include "platform/display/AnnotationModel.h"
#include "platform/display/Interactive.h"
#include "platform/display/Manipulator.h"
#include "platform/ui/DisplayWidgetMulti.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Revududu::internal
{
namespace
{
/// The raw key of a row of the view (its key cell's tool tip); empty for no row.
std::string keyAtRow(const QTableView& view, int row)
{
    return view.model()->index(row, 0).data(Qt::ToolTipRole).toString().toStdString();
}

/// The keys "Remove" acts on: those of the selected rows, else the clicked one.
std::vector<std::string> targetKeys(const QTableView& view, const std::string& clickedKey)
{
    std::vector<std::string> keys;
    if (const QItemSelectionModel* selection = view.selectionModel())
        for (const QModelIndex& row : selection->selectedRows(0))
            if (std::string key = keyAtRow(view, row.row()); !key.empty())
                keys.push_back(std::move(key));
    if (keys.empty())
        keys.push_back(clickedKey);
    return keys;
}

template <class T>
void removeKeys(KeyValueStoreTableModel<T>& model, const std::vector<std::string>& keys)
{
    if (auto* store = model.store())
        for (const std::string& key : keys)
            if (store->has(key))
                store->take(key);
    model.reset();
}

/// Stores a value under the key (a new entry, or the present one's value replaced), then
/// refreshes the table. A keypoint with a NaN coordinate is refused before the key is touched,
/// so that no empty entry is left behind.
template <class T>
void storeValue(KeyValueStoreTableModel<T>& model, const std::string& key, T value)
{
    auto* store = model.store();
    if (!store)
        return;
    if constexpr (std::is_same_v<T, Eigen::Vector3d>)
    {
        if (value.hasNaN())
        {
            detail::logKeyValueStore(Log::Error, "Attempted to insert invalid entry (nullptr/NaN) into KeyValueStore!");
            model.reset();
            return;
        }
    }
    (*store)[key] = std::move(value);
    model.reset();
}

/// The stored value under the key, or null when the key is gone.
template <class T>
T* storedValue(KeyValueStoreTableModel<T>& model, const std::string& key)
{
    auto* store = model.store();
    if (!store || !store->has(key))
        return nullptr;
    auto& entry = (*store)[key];
    return entry.valid() ? &entry.value() : nullptr;
}

/// The object a stored value refers to (objects) or the value itself (vectors).
template <class V>
auto& object(std::unique_ptr<V>& value)
{
    return *value;
}
inline Eigen::Vector3d& object(Eigen::Vector3d& value)
{
    return value;
}

template <class T>
void goTo(KeyValueStoreTableModel<T>& model, const std::string& key)
{
    T* value = storedValue(model, key);
    if (!value || !model.displayWidget())
        return;
    using Kind = StoreTableMenuKind<T>;
    if constexpr (Kind::exchangesAnnotations)
    {
        const auto gl = Kind::glObjectOn(object(*value));
        model.displayWidget()->centerOnObject(gl.get(), nullptr);
    }
    else
    {
        const auto gl = Kind::goToObject(object(*value));
        model.displayWidget()->centerOnObject(gl.get(), nullptr);
    }
}

/// Adds the GL object, named after the key, to the annotations as an interactive object.
template <class Gl>
void addAnnotation(std::unique_ptr<Gl> gl, const std::string& key, Data* anchor, AnnotationModel& annotations)
{
    gl->setName(key);
    annotations.add(std::make_unique<Interactive<Gl, Manipulator>>(gl.release(), nullptr, true), anchor, -1);
}

/// Shows the stored object itself (no copy) as an annotation named after the key.
template <class T>
void showInAnnotations(KeyValueStoreTableModel<T>& model, const std::string& key, Data* anchor,
                       AnnotationModel* annotations)
{
    using Kind = StoreTableMenuKind<T>;
    T* value = storedValue(model, key);
    if (!value || !annotations)
        return;
    addAnnotation(Kind::glObjectOn(object(*value)), key, anchor, *annotations);
}

template <class T>
void cloneToAnnotations(KeyValueStoreTableModel<T>& model, const std::string& key, Data* anchor,
                        AnnotationModel* annotations, DataModel* dataModel)
{
    using Kind = StoreTableMenuKind<T>;
    T* value = storedValue(model, key);
    if (!value || !annotations)
        return;
    if constexpr (Kind::showsInAnnotations)
    {
        // The data model keeps the copy the annotation draws.
        if (!dataModel)
            return;
        auto copy = std::make_unique<std::remove_reference_t<decltype(object(*value))>>(object(*value));
        addAnnotation(Kind::glObjectOn(*copy), key, anchor, *annotations);
        dataModel->add(std::move(copy), "", nullptr);
    }
    else
        addAnnotation(Kind::glObjectOn(object(*value)), key, anchor, *annotations);
}

/// Stores the value of a candidate annotation under the clicked key (replace) or under the
/// candidate's name (add). Nothing happens when the candidate has gone meanwhile or holds no
/// value.
template <class T>
void valueFromAnnotation(KeyValueStoreTableModel<T>& model, AnnotationModel& annotations,
                         const InteractiveObject* annotation, const typename StoreTableMenuKind<T>::GlType* candidate,
                         bool replace, const std::string& clickedKey)
{
    const auto all = annotations.annotations();
    if (std::find(all.begin(), all.end(), annotation) == all.end() || annotation->glObject() != candidate)
        return;
    auto value = StoreTableMenuKind<T>::valueFrom(*candidate);
    if (!value)
        return;
    storeValue(model, replace ? clickedKey : candidate->name(), std::move(*value));
}

template <class T>
void cloneToData(KeyValueStoreTableModel<T>& model, const std::string& key, DataModel* dataModel)
{
    T* value = storedValue(model, key);
    if (!value || !dataModel)
        return;
    auto copy = StoreTableMenuKind<T>::copy(**value);
    copy->setName(key);
    dataModel->add(std::move(copy), "", nullptr);
}

template <class T>
void valueFromData(KeyValueStoreTableModel<T>& model, DataModel& dataModel,
                   const typename StoreTableMenuKind<T>::DataType* candidate, bool replace,
                   const std::string& clickedKey)
{
    // The host may have deleted the element since the menu was built.
    if (!dataModel.contains(candidate))
        return;
    storeValue<T>(model, replace ? clickedKey : candidate->name(), StoreTableMenuKind<T>::copy(*candidate));
}

/// Adds the two sub-menus ("Replace Value from …" only with a clicked key), each with one item
/// per candidate, in candidate order, titled by its name.
template <class Candidate, class Trigger>
void addCandidateMenus(QMenu& menu, QObject* context, const char* source, const std::vector<Candidate>& candidates,
                       const std::string& clickedKey, Trigger trigger)
{
    if (candidates.empty())
        return;
    std::vector<bool> replaceFlags = {false};
    if (!clickedKey.empty())
        replaceFlags.insert(replaceFlags.begin(), true);
    for (bool replace : replaceFlags)
    {
        QMenu* sub = menu.addMenu(QString(replace ? "Replace Value from " : "Add from ") + source);
        for (const Candidate& candidate : candidates)
        {
            QAction* item = sub->addAction(QString::fromStdString(candidate.name()));
            QObject::connect(item, &QAction::triggered, context, [trigger, candidate, replace] { trigger(candidate, replace); });
        }
    }
}

/// A candidate annotation as an item keeps it: the annotation and its GL object of the kind.
template <class Gl>
struct AnnotationCandidate
{
    InteractiveObject* annotation;
    Gl* gl;
    std::string name() const { return gl->name(); }
};

template <class D>
struct DataCandidate
{
    D* data;
    std::string name() const { return data->name(); }
};
}    // namespace

template <class T>
void KeyValueStoreTableModel<T>::customMenuRequested(const QPoint& position, QTableView* view, DataModel* dataModel,
                                                     AnnotationModel* annotations)
{
    using Kind = StoreTableMenuKind<T>;
    const QModelIndex clicked = view->indexAt(position);
    const std::string key = clicked.isValid() ? keyAtRow(*view, clicked.row()) : std::string();
    Data* anchor = collection() ? static_cast<Data*>(collection()) : nullptr;
    const std::vector<InteractiveObject*> anchored =
        annotations ? annotations->getAnnotations(anchor, true) : std::vector<InteractiveObject*>();

    auto* menu = new QMenu(view);
    // A menu lives until the entry it ran has finished.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    if (!key.empty())
    {
        connect(menu->addAction("Remove"), &QAction::triggered, this,
                [this, keys = targetKeys(*view, key)] { removeKeys(*this, keys); });
        connect(menu->addAction("Inspect Properties"), &QAction::triggered, this, [this, key, menuGuard = QPointer<QMenu>(menu)] {
            if (menuGuard)
                inspect(key, QPoint(menuGuard->x() + menuGuard->width() / 2, menuGuard->y() + 10));
        });
    }

    if constexpr (Kind::exchangesAnnotations)
    {
        if (!key.empty())
        {
            connect(menu->addAction("Go To"), &QAction::triggered, this, [this, key] { goTo(*this, key); });
            if constexpr (Kind::showsInAnnotations)
                connect(menu->addAction("Show in Annotations"), &QAction::triggered, this,
                        [this, key, anchor, annotations] { showInAnnotations(*this, key, anchor, annotations); });
            connect(menu->addAction("Clone to Annotations"), &QAction::triggered, this,
                    [this, key, anchor, annotations, dataModel] {
                        cloneToAnnotations(*this, key, anchor, annotations, dataModel);
                    });
        }
        using Gl = typename Kind::GlType;
        std::vector<AnnotationCandidate<Gl>> candidates;
        for (InteractiveObject* annotation : anchored)
            if (auto* gl = dynamic_cast<Gl*>(annotation->glObject()))
                candidates.push_back({annotation, gl});
        addCandidateMenus(*menu, this, "Annotations", candidates, key,
                          [this, annotations, key](const AnnotationCandidate<Gl>& candidate, bool replace) {
                              valueFromAnnotation(*this, *annotations, candidate.annotation, candidate.gl, replace, key);
                          });
    }
    else if constexpr (Kind::exchangesData)
    {
        if (!key.empty())
        {
            connect(menu->addAction("Go To"), &QAction::triggered, this, [this, key] { goTo(*this, key); });
            connect(menu->addAction("Clone to Data"), &QAction::triggered, this,
                    [this, key, dataModel] { cloneToData(*this, key, dataModel); });
        }
        using D = typename Kind::DataType;
        std::vector<DataCandidate<D>> candidates;
        if (dataModel)
            for (D* data : dataModel->getAll(DataKind::Any, Modality::Any).template getAll<D>())
                candidates.push_back({data});
        addCandidateMenus(*menu, this, "Data", candidates, key,
                          [this, dataModel, key](const DataCandidate<D>& candidate, bool replace) {
                              valueFromData(*this, *dataModel, candidate.data, replace, key);
                          });
    }

    menu->popup(view->viewport()->mapToGlobal(position));
}

template void KeyValueStoreTableModel<std::unique_ptr<Mesh>>::customMenuRequested(const QPoint&, QTableView*, DataModel*,
                                                                                   AnnotationModel*);
template void KeyValueStoreTableModel<std::unique_ptr<PointCloud>>::customMenuRequested(const QPoint&, QTableView*,
                                                                                         DataModel*, AnnotationModel*);
template void KeyValueStoreTableModel<Eigen::Vector3d>::customMenuRequested(const QPoint&, QTableView*, DataModel*,
                                                                            AnnotationModel*);
template void KeyValueStoreTableModel<std::unique_ptr<Spline>>::customMenuRequested(const QPoint&, QTableView*,
                                                                                     DataModel*, AnnotationModel*);
template void KeyValueStoreTableModel<std::unique_ptr<SharedImageSet>>::customMenuRequested(const QPoint&, QTableView*,
                                                                                             DataModel*,
                                                                                             AnnotationModel*);
template void KeyValueStoreTableModel<Eigen::Vector4d>::customMenuRequested(const QPoint&, QTableView*, DataModel*,
                                                                            AnnotationModel*);
template void KeyValueStoreTableModel<std::unique_ptr<Graph>>::customMenuRequested(const QPoint&, QTableView*,
                                                                                    DataModel*, AnnotationModel*);
}    // namespace Revududu::internal
