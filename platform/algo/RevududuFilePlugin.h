#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Revududu
{
class Data;
class Progress;
class Properties;

/// Reads and writes data elements of some types as blocks of the host's container file
/// (RevududuFile). Block types below 1000 belong to the host's own encodings.
///
/// Saving an element: the file asks each plug-in's saveType(); the first non-zero type wins,
/// save() writes the block's payload, and customPropertiesToSave() gives the element's custom
/// properties, stored after the payload. Loading a block: loadInstance() makes an empty
/// element, load() reads the payload from a seekable stream that holds exactly the payload
/// (positions count from its first byte), the file restores the element's data components
/// from the custom properties, and loadCustomProperties() runs last.
class RevududuFilePlugin
{
public:
    /// The block types this plug-in answers for.
    explicit RevududuFilePlugin(std::vector<std::uint32_t> blockTypes)
        : m_blockTypes(std::move(blockTypes))
    {
    }
    virtual ~RevududuFilePlugin() = default;

    /// A new empty element for a block of that type (the caller owns it), or null.
    virtual Data* loadInstance(std::uint32_t blockType, std::uint32_t reserved) = 0;
    /// The block type under which the element is saved; 0 when this plug-in does not save it.
    virtual std::uint32_t saveType(const Data* data) = 0;
    virtual bool load(std::uint32_t blockType, Data* data, std::istream& in, Progress* progress) = 0;
    virtual bool save(const Data* data, std::ostream& out, Progress* progress) = 0;

    /// What is stored beside the payload: by default the element's data components, as their
    /// list's configuration writes them.
    virtual void customPropertiesToSave(const Data* data, Properties& properties);
    /// Called after the element's data components were restored from the custom properties;
    /// nothing more to do by default.
    virtual bool loadCustomProperties(Data* data, const Properties* properties);
    /// What the element keeps of the block it was read from that nothing reads, which save()
    /// writes back, each part named after its owner within the element (a structure, say)
    /// whatever holds it, so that a copy of the owner names it alike; none by default. The host
    /// names what a save over the element's file leaves behind.
    virtual std::vector<std::string> keptUnreadParts(const Data* data) const
    {
        static_cast<void>(data);
        return {};
    }

    const std::vector<std::uint32_t>& blockTypes() const { return m_blockTypes; }

private:
    std::vector<std::uint32_t> m_blockTypes;
};
}    // namespace Revududu
