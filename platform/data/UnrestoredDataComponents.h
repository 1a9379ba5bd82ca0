#pragma once

#include "platform/core/Properties.h"
#include "platform/data/DataComponentBase.h"

#include <string>
#include <vector>

namespace Revududu
{
/// The data components of an element that could not be restored, because no component of their
/// id is registered (a library that made them is not loaded, say). Each is kept as its id and
/// its configuration, in the order met, so that nothing is lost: when the element's components
/// are written again, every entry is written back as the component it was, its parameters in
/// the order read. What the components' tree held beside them (parameters and attributes of the
/// tree itself, which no component reads) is kept too, and written back into the tree.
///
/// DataComponentList adds and fills this component itself; its id is never written.
class UnrestoredDataComponents : public DataComponentBase
{
public:
    struct Entry
    {
        std::string name;
        Properties properties;

        bool operator==(const Entry&) const = default;
    };

    std::string id() const override { return "UnrestoredDataComponents"; }
    std::unique_ptr<DataComponentBase> clone() const override;
    bool assign(const DataComponentBase& other) override;
    bool equals(const DataComponentBase& other) const override;

    /// Writes each entry as a sub-tree named by its component id, and the kept parameters and
    /// attributes of the tree into the tree.
    void configuration(Properties* properties) const override;
    /// Takes every sub-tree of the tree as an entry, replacing the entries held.
    void configure(const Properties* properties) override;

    const std::vector<Entry>& entries() const { return m_entries; }
    void add(std::string name, Properties properties);
    /// Removes entry `index`; later entries move up. Other indices are ignored.
    void erase(std::size_t index);

    /// Keeps the parameters and attributes of the components' tree, replacing those held.
    void keepTreeParameters(const Properties& tree);

private:
    std::vector<Entry> m_entries;
    Properties m_treeParameters;
};
}    // namespace Revududu
