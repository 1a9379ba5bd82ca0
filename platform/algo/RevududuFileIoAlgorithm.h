#pragma once

#include "platform/algo/IoAlgorithm.h"
#include "platform/core/Properties.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
/// Reads and writes the host's container file ("brx") at the location.
///
/// In write mode (made for a non-empty data list) compute() saves the data elements in
/// order, a null one as an empty slot; in read mode (made for nothing) it loads every element
/// of the file, and takeOutput() hands them over in file order, empty slots as null elements,
/// so that saving them again keeps every element in its place. Status Success or Error; the
/// reason of a failure is in the log. Elements whose blocks are damaged are empty slots of a
/// read that succeeds with the rest; droppedOnRead() lists them. The file's own properties,
/// which the host does not read, are kept with a warning that names them, their parameters in
/// the order read, and a writer given them (setKeptFileProperties) writes them back so.
class RevududuFileIoAlgorithm : public IoAlgorithm
{
public:
    /// A reader.
    RevududuFileIoAlgorithm();
    /// A writer of these elements (not owned; they must outlive compute()).
    explicit RevududuFileIoAlgorithm(const DataList& data);

    /// A reader for an empty list, a writer for a list of elements (null ones among them); a
    /// list of null elements only is refused.
    static bool createCompatible(const DataList& data, Algorithm** out);

    std::vector<std::string> supportedFileExtensions() const override { return {"brx"}; }
    void compute() override;
    OwningDataList takeOutput() override;
    std::vector<std::string> droppedOnRead() const override { return m_dropped; }
    std::optional<Properties> takeKeptFileProperties() override { return std::exchange(m_fileProperties, std::nullopt); }
    void setKeptFileProperties(const Properties& properties) override { m_fileProperties = properties; }

    /// The top-level names of the file's own properties, as the warning of a read that keeps them
    /// names them: "\"a\"" for a parameter, "group \"b\"" for a group, parameters first.
    static std::vector<std::string> keptFilePropertyNames(const Properties& properties);

private:
    DataList m_data;
    OwningDataList m_output;
    std::vector<std::string> m_dropped;
    std::optional<Properties> m_fileProperties;
};
}    // namespace Revududu
