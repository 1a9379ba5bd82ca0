#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/data/DataGroup.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataList.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Revududu
{
/// The application's data model: a tree of groups that owns every element the application
/// holds, with the top-level group at its root, and the data links (pose links and the like)
/// in the order they were added.
///
/// linkData, unlinkData and hasLink work on the links of one link type L and keep them
/// disjoint: linking elements that sit in several links of that type merges those links.
class DataModel : private Utils::NotCopyable
{
public:
    DataModel() = default;
    ~DataModel();

    /// The root of the tree; elements added without a group go here.
    DataGroup& topLevelGroup() { return m_topLevel; }
    const DataGroup& topLevelGroup() const { return m_topLevel; }
    /// Takes the element over into the group (null: the top level) and returns it; a non-empty
    /// name renames it. A group that is not part of this model, or a null element, gives null
    /// and the element is destroyed.
    Data* add(std::unique_ptr<Data> data, const std::string& name = "", DataGroup* group = nullptr);
    /// Every element of the tree, groups left out, depth first in each group's order; kind and
    /// modality Any take all, another value only the elements of that kind or modality.
    DataList getAll(DataKind kind = DataKind::Any, Modality modality = Modality::Any) const;
    /// The group holding the element, or null when the model does not hold it.
    DataGroup* getParent(const Data* data) const;
    bool contains(const Data* data) const { return getParent(data) != nullptr; }
    /// Moves an element of the model to the end of one of its groups; false, nothing moved, when
    /// either is not in the model or the group is the element itself or lies inside it.
    bool move(Data* data, DataGroup& group);
    /// Destroys an element of the model (a group with everything in it); false when the model
    /// does not hold it.
    bool remove(Data* data);

    /// Takes the link over; null is ignored.
    void addLink(std::unique_ptr<DataLink> link);
    /// Removes and destroys a link of this model; false when it is not one of them.
    bool removeLink(DataLink* link);
    /// The links, in the order they were added.
    std::vector<DataLink*> links() const;

    /// True when one link of type L lists every element of `data` (with no elements: when there
    /// is any link of type L).
    template <class L>
    bool hasLink(const std::vector<Data*>& data) const
    {
        for (const auto& link : m_links)
        {
            if (!dynamic_cast<const L*>(link.get()))
                continue;
            if (std::all_of(data.begin(), data.end(), [&](Data* d) { return link->contains(d); }))
                return true;
        }
        return false;
    }

    /// Joins the elements in one link of type L and returns it; null for no elements, or when
    /// nothing could be linked. One link holding some of them is extended; when none or several
    /// do, a new link replaces them, holding `data` in order and then the other members of the
    /// replaced links in address order.
    template <class L>
    L* linkData(const std::vector<Data*>& data)
    {
        if (data.empty())
            return nullptr;
        std::vector<L*> touched;
        for (const auto& link : m_links)
            if (auto* typed = dynamic_cast<L*>(link.get()))
                if (std::any_of(data.begin(), data.end(), [&](Data* d) { return typed->contains(d); }))
                    touched.push_back(typed);

        if (touched.size() == 1)
        {
            for (Data* d : data)
                touched.front()->add(d);
            return touched.front();
        }

        auto merged = std::make_unique<L>(DataList(data));
        std::vector<Data*> others;
        for (L* link : touched)
            for (Data* d : link->linkedData())
                if (std::find(data.begin(), data.end(), d) == data.end())
                    others.push_back(d);
        std::sort(others.begin(), others.end(), std::less<Data*>());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        for (Data* d : others)
            merged->add(d);

        L* result = nullptr;
        if (!merged->linkedData().empty())
        {
            result = merged.get();
            addLink(std::move(merged));
        }
        for (L* link : touched)
            removeLink(link);
        return result;
    }

    /// Takes the elements out of every link of type L that lists any of them; a link left with
    /// at most one element is removed, unless the predicate (when given) answers false for it.
    template <class L>
    void unlinkData(const std::vector<Data*>& data, const std::function<bool(const DataLink*)>& predicate = {})
    {
        std::vector<L*> touched;
        for (Data* d : data)
            for (const auto& link : m_links)
                if (auto* typed = dynamic_cast<L*>(link.get()); typed && typed->contains(d))
                    touched.push_back(typed);
        std::sort(touched.begin(), touched.end(), std::less<L*>());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

        for (L* link : touched)
        {
            for (Data* d : data)
                link->remove(d);
            if (link->linkedData().size() <= 1 && (!predicate || predicate(link)))
                removeLink(link);
        }
    }

private:
    // Members go last first: the data first, each element leaving its links, then the links.
    std::vector<std::unique_ptr<DataLink>> m_links;
    DataGroup m_topLevel{"Data"};
};
}    // namespace Revududu
