#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/SignalImpl.h"

#include <memory>

namespace Revududu
{
class AnatomicalStructureCollection;

/// A collection registration algorithm as its controller sees it: the fixed and moving
/// collections with their image data, and collections it creates and announces for showing.
/// The algorithm refers to its inputs and owns none of them.
class ASCRegistrationInterface : public Algorithm
{
public:
    ~ASCRegistrationInterface() override;

    /// The fixed image data (possibly empty).
    virtual DataList fixedData() const = 0;
    /// The moving image data (possibly empty).
    virtual DataList movingData() const = 0;
    virtual AnatomicalStructureCollection* movingASC() const = 0;
    virtual AnatomicalStructureCollection* fixedASC() const = 0;
    /// A moving collection created by the algorithm, handed to the caller; none by default.
    virtual std::unique_ptr<AnatomicalStructureCollection> takeNewMovingASC();
    /// A fixed collection created by the algorithm, handed to the caller; none by default.
    virtual std::unique_ptr<AnatomicalStructureCollection> takeNewFixedASC();

    /// A new moving collection can be taken with takeNewMovingASC().
    Signal newMovingASCAvailable;
    /// A new fixed collection can be taken with takeNewFixedASC().
    Signal newFixedASCAvailable;
};
}    // namespace Revududu
