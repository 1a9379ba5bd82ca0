#include "processing/ClearASCAlgorithm.h"

#include "io/UnreadContent.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"

#include <fmt/format.h>

namespace Revududu
{
ClearASCAlgorithm::ClearASCAlgorithm(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

ClearASCAlgorithm::~ClearASCAlgorithm() = default;

bool ClearASCAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new ClearASCAlgorithm(*collection);
    return true;
}

void ClearASCAlgorithm::compute()
{
    // The open promised to write back what the collection's file held and nothing reads; the
    // clearing takes it along, which the user is told.
    if (const std::vector<std::string> kept = ASCRevududuFileUtils::collectionUnreadParts(m_collection); !kept.empty())
        Log::warning("Rivized.ClearASCAlgorithm",
                     fmt::format("Clearing the collection \"{}\" drops what it kept unread of its file, which is not "
                                 "written back when saved: {}",
                                 m_collection.name(), String::joinedWithAndFirstNamed(kept)));
    m_collection.clear();
    setStatus(Success);
}
}    // namespace Revududu
