/*
 * Exposes a collection's display options as the configuration of an algorithm. The algorithm
 * stores only a reference to the collection and fetches the options anew on each call, so reads
 * and writes go to the collection's own component. The collection must therefore outlive it.
 */
#include "inspector/InspectStyleSheetsAlgorithm.h"

#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructureCollection.h"

namespace RivizedPlugin
{
using Revududu::AnatomicalStructureCollection;

InspectStyleSheetsAlgorithm::InspectStyleSheetsAlgorithm(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

InspectStyleSheetsAlgorithm::~InspectStyleSheetsAlgorithm() = default;

bool InspectStyleSheetsAlgorithm::createCompatible(Revududu::DataList data, Revududu::Algorithm** out)
{
    // The size is tested first, so an empty list is never indexed.
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new InspectStyleSheetsAlgorithm(*collection);
    return true;
}

Revududu::ASCDisplayOptions& InspectStyleSheetsAlgorithm::displayOptions() const
{
    return m_collection.components().getOrCreate<Revududu::ASCDisplayOptions>();
}

void InspectStyleSheetsAlgorithm::configure(const Revududu::Properties* properties)
{
    Algorithm::configure(properties);
    displayOptions().configure(properties);
}

void InspectStyleSheetsAlgorithm::configuration(Revududu::Properties* properties) const
{
    Algorithm::configuration(properties);
    displayOptions().configuration(properties);
    // This comes last because it strips the plain parameters written by both calls above, leaving
    // the sub-trees.
    if (properties)
        properties->clearParamsOnly();
}

void InspectStyleSheetsAlgorithm::compute() {}
}    // namespace RivizedPlugin
