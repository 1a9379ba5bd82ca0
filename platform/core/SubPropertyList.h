#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/ParameterBase.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalBlocker.h"
#include "platform/core/SignalReceiver.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Revududu
{
/// A parameter that holds an ordered list of configurable objects (owned by value) and stores
/// them as repeated sub-trees that all carry the list's name, one per item in list order.
///
/// Every change of membership (configure, append, erase, assignment) is announced exactly once
/// on signalValueChanged, even when nothing differs; announcements that the items make while
/// the list rearranges them are swallowed. Afterwards each item's own change announcements are
/// relayed on the list's signal.
///
/// Items change identity when the list is configured (all are rebuilt), erased from (later
/// items move down) or appended to (storage may move): take pointers to items again after these.
template <class T>
class SubPropertyList : public ParameterBase, public SignalReceiver
{
    static_assert(std::is_base_of_v<Configurable, T>, "a property list holds configurable objects");

public:
    using Items = std::vector<T>;
    using iterator = typename Items::iterator;
    using const_iterator = typename Items::const_iterator;

    /// Copies the items of [first, last) and registers with the owner, when there is one.
    /// Announces nothing.
    template <class InputIt>
    SubPropertyList(InputIt first, InputIt last, std::string name, Configurable* owner = nullptr)
        : ParameterBase(std::move(name))
        , m_items(first, last)
    {
        updateSignalConnections();
        if (owner)
            owner->registerParameter(this);
    }

    /// An empty list, registered with the owner when there is one. Announces nothing.
    explicit SubPropertyList(std::string name, Configurable* owner = nullptr)
        : ParameterBase(std::move(name))
    {
        if (owner)
            owner->registerParameter(this);
    }

    SubPropertyList(const SubPropertyList& other)
        : ParameterBase(other.name())
        , SignalReceiver()
        , m_items(other.m_items)
    {
        updateSignalConnections();
        adoptIdentity(other);
    }

    SubPropertyList(SubPropertyList&& other)
        : ParameterBase(other.name())
        , SignalReceiver()
    {
        other.disconnectItems(other);
        m_items = std::move(other.m_items);
        other.m_items.clear();
        updateSignalConnections();
        adoptIdentity(other);
    }

    /// Takes copies of the other's items and its attributes; name, older names and owner stay.
    SubPropertyList& operator=(const SubPropertyList& other)
    {
        if (&other == this)
            return *this;
        {
            SignalBlocker block(signalValueChanged);
            disconnectItems(*this);
            m_items = other.m_items;
            updateSignalConnections();
            m_attributes = other.m_attributes;
        }
        signalValueChanged.emitSignal();
        return *this;
    }

    /// Takes the other's items (it is left empty) and a copy of its attributes; the taken items
    /// announce their changes on this list only.
    SubPropertyList& operator=(SubPropertyList&& other)
    {
        if (&other == this)
            return *this;
        {
            SignalBlocker block(signalValueChanged);
            other.disconnectItems(other);
            clearItems();
            m_items = std::move(other.m_items);
            other.m_items.clear();
            updateSignalConnections();
            m_attributes = other.m_attributes;
        }
        signalValueChanged.emitSignal();
        return *this;
    }

    ~SubPropertyList() override
    {
        if (m_owner)
            m_owner->unregisterParameter(this);
        clearItems();
    }

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const T& operator[](std::size_t i) const { return m_items[i]; }
    T& operator[](std::size_t i) { return m_items[i]; }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }

    /// Adds an item at the end; one announcement.
    void append(T&& item)
    {
        {
            SignalBlocker block(signalValueChanged);
            m_items.push_back(std::move(item));
            updateSignalConnections();
        }
        signalValueChanged.emitSignal();
    }

    /// Adds an item before `position`, the later ones moving up; one announcement. Returns the
    /// position of the new item.
    iterator insert(const_iterator position, T&& item)
    {
        iterator inserted;
        {
            SignalBlocker block(signalValueChanged);
            inserted = m_items.insert(position, std::move(item));
            updateSignalConnections();
        }
        signalValueChanged.emitSignal();
        return inserted;
    }

    /// Removes one item, the later ones moving down by assignment; one announcement. Returns
    /// the position of the item that now stands where the erased one stood.
    iterator eraseImpl(const_iterator position)
    {
        iterator next;
        {
            SignalBlocker block(signalValueChanged);
            next = m_items.erase(position);
            updateSignalConnections();
        }
        signalValueChanged.emitSignal();
        return next;
    }

    /// Connects the change signal of every item that is not yet connected to this list.
    void updateSignalConnections()
    {
        for (T& item : m_items)
            if (!item.signalParametersChanged.isConnectedTo(this))
                connectItem(item);
    }

    /// Rebuilds the list: one default-made item per sub-tree of the list's name, configured from
    /// it. Announces once, also when nothing differs and when there are no such sub-trees.
    void configure(const Properties* properties) override
    {
        if (!properties)
            return;
        const std::vector<Properties*> subs = properties->subPropertiesAll(name());
        clearItems();
        m_items.resize(subs.size());
        for (std::size_t i = 0; i < subs.size(); ++i)
        {
            m_items[i].configure(subs[i]);
            connectItem(m_items[i]);
        }
        signalValueChanged.emitSignal();
    }

    /// Replaces every sub-tree of the list's name by one sub-tree per item, in list order, each
    /// stamped with the list's attributes.
    void configuration(Properties* properties) const override
    {
        if (!properties)
            return;
        for (Properties* sub : properties->subPropertiesAll(name()))
            properties->deleteSubProperty(sub);
        for (const T& item : m_items)
        {
            Properties* sub = properties->addSubProperties(name());
            item.configuration(sub);
            sub->setName(name());
            sub->setAttributes(attributeList());
        }
    }

private:
    void connectItem(T& item)
    {
        item.signalParametersChanged.connect(static_cast<const SignalReceiver*>(this),
                                             [this] { signalValueChanged.emitSignal(); });
    }

    // Ends the connections of this list's items to the receiver of `list`.
    void disconnectItems(const SubPropertyList& list)
    {
        for (T& item : m_items)
            item.signalParametersChanged.disconnect(static_cast<const SignalReceiver*>(&list));
    }

    // Destroys the items from the last to the first.
    void clearItems()
    {
        while (!m_items.empty())
            m_items.pop_back();
    }

    void adoptIdentity(const SubPropertyList& other)
    {
        setParentFromCopy(other);
        m_deprecatedNames = other.m_deprecatedNames;
        m_attributes = other.m_attributes;
    }

    Items m_items;
};
}    // namespace Revududu
