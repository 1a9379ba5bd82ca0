#pragma once

#include <string>

namespace Revududu
{
class SharedImageSet;

/// How a NIfTI file marks a label map, and where its label table lies.
///
/// A NIfTI file is a label map (modality Label) when its intent code is NIFTI_INTENT_LABEL
/// (1002) or when ITK-SNAP's label description (LabelDescriptionFile) lies beside it as
/// "<stem>.labels.txt", the stem being the file name without ".nii" or ".nii.gz". A label map
/// is written with both: the intent code, and the description of its LabelDataComponent when
/// it has one.
class NiftiLabelMap
{
public:
    /// "<stem>.labels.txt" beside the NIfTI file at `niftiPath`.
    static std::string descriptionPath(const std::string& niftiPath);

    /// Marks the set read from `niftiPath` (with the header's intent code) as a label map when
    /// the file says it is one, with the label table of the description beside it. A
    /// description that cannot be read is reported as a warning; the map is read without it.
    static void markRead(SharedImageSet& set, const std::string& niftiPath, int intentCode);

    /// Writes the description of a label map's LabelDataComponent beside `niftiPath`; true
    /// when the set is no label map or has no table, false (with an error logged) when the
    /// description cannot be written.
    static bool writeDescription(const SharedImageSet& set, const std::string& niftiPath);
};
}    // namespace Revududu
