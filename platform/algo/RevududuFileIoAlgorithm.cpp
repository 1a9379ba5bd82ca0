/*
 * Runs one load or one save of a RevududuFile as an algorithm, the mode being fixed by the
 * constructor used. createCompatible() picks that mode from the data, compute() does the transfer
 * through a file object local to the call, and after a load takeOutput() hands the elements over.
 * File properties pass through m_fileProperties both ways.
 */
#include "platform/algo/RevududuFileIoAlgorithm.h"

#include "platform/algo/RevududuFile.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>

namespace Revududu
{
std::vector<std::string> RevududuFileIoAlgorithm::keptFilePropertyNames(const Properties& properties)
{
    std::vector<std::string> names;
    for (const std::string& name : properties.paramNames())
        names.push_back(fmt::format("\"{}\"", name));
    for (const Properties* group : properties.subPropertiesList())
        names.push_back(fmt::format("group \"{}\"", group->name()));
    return names;
}

RevududuFileIoAlgorithm::RevududuFileIoAlgorithm()
    : IoAlgorithm(IoMode::Read, FileLocation)
{
}

RevududuFileIoAlgorithm::RevududuFileIoAlgorithm(const DataList& data)
    : IoAlgorithm(IoMode::Write, FileLocation)
    , m_data(data)
{
}

// An empty list gives a reader, and a list with at least one element, such as {null, A}, a writer.
// With a null out it only answers whether the data fits.
bool RevududuFileIoAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    // Empty slots are stored as such; a list of nothing else has nothing to write.
    if (!data.empty() && std::all_of(data.begin(), data.end(), [](const Data* d) { return d == nullptr; }))
        return false;
    if (out)
        *out = data.empty() ? new RevududuFileIoAlgorithm() : new RevududuFileIoAlgorithm(data);
    return true;
}

void RevududuFileIoAlgorithm::compute()
{
    RevududuFile file(location());
    file.setProgress(progress());
    if (ioMode() == IoMode::Write)
    {
        // Lent to the file for the save and taken back, not copied: they may be as large as the
        // file.
        if (m_fileProperties)
            file.setFileProperties(std::move(*m_fileProperties));
        setStatus(file.save(m_data) ? Success : Error);
        // The optional still holds a value after being moved from, so this test matches the one
        // before the save, and the properties return even when the save failed.
        if (m_fileProperties)
            m_fileProperties = std::move(*file.fileProperties());
        return;
    }
    // Results of an earlier run are cleared first, so a failed load leaves none of them behind.
    m_output = OwningDataList();
    m_fileProperties.reset();
    file.setRecoverReadable(recoverReadable());
    std::optional<OwningDataList> loaded = file.load(-1);
    // Taken before the success check, so that a refused file still reports what was dropped.
    m_dropped = file.droppedElements();
    if (!loaded)
    {
        setStatus(Error);
        return;
    }
    if (Properties* properties = file.fileProperties())
    {
        m_fileProperties = std::move(*properties);
        // Kept unread, they go back as they came, not reordered by name.
        m_fileProperties->listParametersInOrderSet();
        if (!m_fileProperties->empty())
            Log::warning("IO.RevududuFile",
                         fmt::format("RevududuFile {}: its file properties {} kept unread", location(),
                                     String::joinFirstNamed(keptFilePropertyNames(*m_fileProperties))));
    }
    m_output = std::move(*loaded);
    setStatus(Success);
}

OwningDataList RevududuFileIoAlgorithm::takeOutput()
{
    return std::move(m_output);
}
}    // namespace Revududu
