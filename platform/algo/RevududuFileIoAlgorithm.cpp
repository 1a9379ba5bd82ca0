#include "platform/algo/RevududuFileIoAlgorithm.h"

#include "platform/algo/RevududuFile.h"

#include <algorithm>

namespace Revududu
{
RevududuFileIoAlgorithm::RevududuFileIoAlgorithm()
    : IoAlgorithm(IoMode::Read, FileLocation)
{
}

RevududuFileIoAlgorithm::RevududuFileIoAlgorithm(const DataList& data)
    : IoAlgorithm(IoMode::Write, FileLocation)
    , m_data(data)
{
}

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
        setStatus(file.save(m_data) ? Success : Error);
        return;
    }
    m_output = OwningDataList();
    std::optional<OwningDataList> loaded = file.load(-1);
    m_dropped = file.droppedElements();
    if (!loaded)
    {
        setStatus(Error);
        return;
    }
    m_output = std::move(*loaded);
    setStatus(Success);
}

OwningDataList RevududuFileIoAlgorithm::takeOutput()
{
    return std::move(m_output);
}
}    // namespace Revududu
