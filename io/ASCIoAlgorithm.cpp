#include "io/ASCIoAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace Revududu
{
ASCIoAlgorithm::ASCIoAlgorithm(const AnatomicalStructureCollection& collection)
    : IoAlgorithm(IoMode::Write, FileLocation)
    , m_exportCollection(&collection)
{
}

ASCIoAlgorithm::ASCIoAlgorithm()
    : IoAlgorithm(IoMode::Read, FileLocation)
{
}

ASCIoAlgorithm::~ASCIoAlgorithm() = default;

bool ASCIoAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (collections.size() != data.size() || collections.size() > 1)
        return false;
    if (out)
        *out = collections.empty() ? new ASCIoAlgorithm() : new ASCIoAlgorithm(*collections.front());
    return true;
}

void ASCIoAlgorithm::compute()
{
    setStatus(Error);
    logComputationNotBuilt("ASCIoAlgorithm");
}
}    // namespace Revududu
