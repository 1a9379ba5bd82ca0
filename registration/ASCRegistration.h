#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class ASCDeformation;
class SharedImageSet;

/// Registers a moving collection onto a fixed one, optionally with a fixed and a moving image
/// set, by a configurable sequence of registration methods (world coordinates, mm).
///
/// Offered for at least two collections and at most two image sets, and nothing else. The
/// registration refers to its inputs and owns none of them. The method sequence and the run
/// arrive with the registration framework; until then compute() fails (status Error) with one
/// error message.
class ASCRegistration : public Algorithm
{
public:
    /// Either image set may be null.
    ASCRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving,
                    SharedImageSet* fixedImage, SharedImageSet* movingImage);
    ~ASCRegistration() override;

    /// True when the list holds nothing but collections and image sets, at least two
    /// collections and at most two image sets. With a non-null `out`, stores there a new
    /// registration of the second collection (moving) onto the first (fixed), with the first
    /// image set (or none) as fixed image and the second (or none) as moving image; further
    /// collections are ignored. The caller owns it; a null `out` only tests.
    static bool createCompatible(DataList data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection& fixedASC() const { return m_fixed; }
    AnatomicalStructureCollection& movingASC() const { return m_moving; }
    /// The fixed image set, or an empty list.
    DataList fixedData() const;
    /// The moving image set, or an empty list.
    DataList movingData() const;

    /// The deformation that carries the moving collection onto the fixed one, found by the
    /// last successful compute(); null before, after a failure, and while the registration
    /// run is not part of this build.
    const ASCDeformation* resultDeformation() const { return nullptr; }

    /// The registration method; 0 chooses automatically.
    Parameter<int> registrationMethod{"registrationMethod", 0, this};

private:
    AnatomicalStructureCollection& m_fixed;
    AnatomicalStructureCollection& m_moving;
    SharedImageSet* m_fixedImage;
    SharedImageSet* m_movingImage;
};
}    // namespace Revududu
