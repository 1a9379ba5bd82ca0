#pragma once

#include <string>
#include <vector>

namespace Revududu::ASCRevududuFileUtils::detail
{
/// What a load of a collection block leaves out of one structure, or of the collection's own
/// objects, reported through the container file's list of what was dropped
/// (RevududuFile::reportDroppedPart) so that a caller can tell the load from a complete one.
/// Parts are named after their owner: "structure 2 (\"L3\"), mesh \"a\"", or "its own mesh
/// \"a\"" for the collection's own objects. Parts it holds intact and unread are only warned of.
class DroppedParts
{
public:
    /// Reports for the structure of that name (structureName()); an empty name stands for the
    /// collection's own objects.
    explicit DroppedParts(std::string owner);

    /// "structure 2 (\"L3\")", or "structure 2" when it has no identifier.
    static std::string structureName(const std::string& position, const std::string& identifier);
    /// "mesh \"a\"" for one key, "meshes \"a\", \"b\"" for several.
    static std::string entries(const char* one, const char* many, const std::vector<std::string>& keys);

    /// The owner goes without `part` ("mesh \"a\"", "matrix to world"), for that reason.
    void report(const std::string& part, const std::string& why) const;
    /// As report(), after the format's own `error` (category "") that says the part cannot be
    /// read; a caller that names each dropped part itself (RevududuFile::droppedNamedByCaller())
    /// is not shown the error as well.
    void reportAfterError(const char* error, const std::string& part, const std::string& why) const;
    /// The owner goes without `part`, for that reason, as the format says it should: a
    /// warning, in the category of the collection block, for a part that is no damage, grouped
    /// with those of the kind that `rest` names across the file being read (GroupedWarnings).
    void warn(const std::string& part, const std::string& why, const std::string& rest) const;
    /// The owner holds the parts ("group \"a\""), which nothing reads, intact: they are kept and
    /// written back when the owner is saved. Warnings in the category of the collection block,
    /// the first few parts named, the rest counted (warnKept()).
    void reportKept(const std::vector<std::string>& parts) const;

private:
    std::string named(const std::string& part) const;
    /// What goes before a part to name its owner: "structure 2 (\"L3\"), ", or "its own ".
    std::string ownerPrefix() const;

    std::string m_owner;
};
}    // namespace Revududu::ASCRevududuFileUtils::detail
