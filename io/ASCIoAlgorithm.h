#pragma once

#include "platform/algo/IoAlgorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;

/// Imports a collection from a file or exports one to a file: made for one collection it is
/// the exporter (write mode) of that collection, which it refers to and does not own; made
/// without one it is the importer (read mode). Locations are local file paths.
///
/// The archive formats arrive with the persistence subsystem. Until then the importer names no
/// file type it can read, so the host finds no loader in it, and compute() fails (status Error)
/// with one error message.
class ASCIoAlgorithm : public IoAlgorithm
{
public:
    /// The exporter of the collection.
    explicit ASCIoAlgorithm(const AnatomicalStructureCollection& collection);
    /// The importer.
    ASCIoAlgorithm();
    ~ASCIoAlgorithm() override;

    /// True when every item of the list is a collection and there is at most one: one
    /// collection gives its exporter, an empty list the importer. With a non-null `out` the new
    /// algorithm is stored there (the caller owns it); a null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    /// The collection to export; null for the importer.
    const AnatomicalStructureCollection* exportCollection() const { return m_exportCollection; }

private:
    const AnatomicalStructureCollection* m_exportCollection = nullptr;
};
}    // namespace Revududu
