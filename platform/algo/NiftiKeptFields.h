#pragma once

// nifticlib's record of the header (nifti1.h), which only the reader's and writer's sources see
// whole: the package does not hand nifticlib's include folder to the libraries that use it.
struct nifti_1_header;

namespace Revududu
{
class Properties;

/// The fields of a NIfTI-1 header that an image set has no place of its own for: the codes of
/// its qform and sform, its time step (pixdim[4]), time unit and offset, its description,
/// intent, display range and slice timing. Reading keeps them in the set's properties, under
/// "NIfTI/" and the field's name ("NIfTI/sform_code", "NIfTI/descrip"; "NIfTI/time_step" and
/// "NIfTI/time_units" for pixdim[4] and the time bits of xyzt_units), where they travel with
/// the set (into a container file, say), so that writing the set back as NIfTI restores them.
namespace NiftiKeptFields
{
void keep(const nifti_1_header& header, Properties& properties);
/// Sets the header's fields to those kept in the properties; fields not kept stay as they are.
void restore(const Properties& properties, nifti_1_header& header);
}    // namespace NiftiKeptFields
}    // namespace Revududu
