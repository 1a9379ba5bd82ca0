#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/SignalReceiver.h"

namespace Revududu
{
class AnatomicalStructureCollection;

/// Empties a collection in place: takes out and destroys every structure and clears the
/// collection's own objects, parameters and attributes, and what it kept unread of its file,
/// which one warning names; its matrix stays.
/// Each removal is announced on the collection's signals. Ends with status Success.
///
/// The algorithm refers to the collection and does not own it.
class ClearASCAlgorithm : public Algorithm, public SignalReceiver
{
public:
    explicit ClearASCAlgorithm(AnatomicalStructureCollection& collection);
    ~ClearASCAlgorithm() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new algorithm on that collection (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection& collection() const { return m_collection; }

private:
    AnatomicalStructureCollection& m_collection;
};
}    // namespace Revududu
