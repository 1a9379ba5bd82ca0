/*
 * Decides on reading whether an image set becomes a label map, and on writing puts its label table
 * beside the image. Both directions derive the table's path from the image's path in the same way,
 * so a table written here is found again when that image is read.
 */
#include "platform/algo/NiftiLabelMap.h"

#include "platform/algo/LabelDescriptionFile.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImageSet.h"

#include <nifti1.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Revududu
{
namespace
{
constexpr const char* niftiLabelMapLogCategory = "IO.NiftiIoAlgorithm";
}    // namespace

std::string NiftiLabelMap::descriptionPath(const std::string& niftiPath)
{
    // "a.nii.nii.gz" loses only ".nii.gz", because the loop stops at its first match, and gives
    // "a.nii.labels.txt". A path with neither extension is kept whole.
    std::string stem = niftiPath;
    for (const char* extension : {".nii.gz", ".nii"})
        if (String::iEndsWith(stem, extension))
        {
            stem.resize(stem.size() - std::string(extension).size());
            break;
        }
    return stem + ".labels.txt";
}

void NiftiLabelMap::markRead(SharedImageSet& set, const std::string& niftiPath, int intentCode)
{
    const std::string description = descriptionPath(niftiPath);
    std::error_code ec;
    // With the error code, a lookup that fails counts as no description instead of throwing.
    const bool hasDescription = std::filesystem::is_regular_file(description, ec);
    if (intentCode != NIFTI_INTENT_LABEL && !hasDescription)
        return;
    // The modality is set before the table is parsed, so an unreadable table still leaves a label
    // map.
    set.setModality(Modality::Label);
    if (!hasDescription)
        return;
    std::ifstream in(description, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // When the file did not open, parse() is not called and the error stays empty, which selects
    // the fallback wording of the warning.
    std::optional<LabelDataComponent> table = in ? LabelDescriptionFile::parse(text.str(), error) : std::nullopt;
    if (!table)
    {
        Log::log(Log::Warning, niftiLabelMapLogCategory,
                 "Label table " + description + " not read: " + (error.empty() ? "the file cannot be read" : error));
        return;
    }
    set.components().add(std::make_unique<LabelDataComponent>(std::move(*table)));
}

bool NiftiLabelMap::writeDescription(const SharedImageSet& set, const std::string& niftiPath)
{
    const LabelDataComponent* table = set.components().get<LabelDataComponent>();
    if (set.modality() != Modality::Label || !table)
        return true;
    const std::string text = LabelDescriptionFile::format(*table);
    const std::string path = descriptionPath(niftiPath);
    if (Filesystem::replaceFileContent(
            path, {ByteBufferView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())}))
        return true;
    Log::log(Log::Error, niftiLabelMapLogCategory, "Cannot write the label table " + path);
    return false;
}
}    // namespace Revududu
