/*
 * Gathers copies of the chosen collections into one new set. createCompatible() checks the
 * selection and builds the algorithm, compute() fills the set, and takeOutput() hands it over.
 */
#include "processing/CombineASCSetAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ASCSet.h"
#include "processing/NamedCollectionCopy.h"

namespace Revududu
{
CombineASCSetAlgorithm::CombineASCSetAlgorithm(std::vector<AnatomicalStructureCollection*> collections)
    : m_collections(std::move(collections))
{
}

CombineASCSetAlgorithm::~CombineASCSetAlgorithm() = default;

bool CombineASCSetAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    // getAll() picks out the collections, so a smaller count than the list's means that something
    // else was selected too.
    std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (collections.empty() || collections.size() != data.size())
        return false;
    if (out)
        *out = new CombineASCSetAlgorithm(std::move(collections));
    return true;
}

void CombineASCSetAlgorithm::compute()
{
    // A repeated compute() starts from a fresh set and drops an output not yet taken.
    m_output = std::make_unique<ASCSet>(false);
    for (const AnatomicalStructureCollection* collection : m_collections)
        if (collection)
            m_output->add(namedCollectionCopy(*collection));
    setStatus(Success);
}

OwningDataList CombineASCSetAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
