#pragma once

#include "io/ASCIoAlgorithm.h"
#include "model/AnatomicalStructureCollection.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Revududu::Bench
{
/// Whether the export of the collection to an archive at `location` succeeds.
inline bool exportTo(const AnatomicalStructureCollection& collection, const std::string& location)
{
    ASCIoAlgorithm exporter(collection);
    exporter.setLocation(location);
    exporter.compute();
    return exporter.status() == Algorithm::Success;
}

/// Whether the import of the archive gives the one collection.
inline bool importFrom(const std::string& location)
{
    ASCIoAlgorithm importer;
    importer.setLocation(location);
    importer.compute();
    OwningDataList output = importer.takeOutput();
    benchmark::DoNotOptimize(output);
    return importer.status() == Algorithm::Success && output.size() == 1;
}
}    // namespace Revududu::Bench
