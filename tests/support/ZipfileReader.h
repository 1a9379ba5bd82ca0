#pragma once

// Python's zipfile as an oracle of what an archive holds: what it lists and reads of an archive,
// asked of one interpreter that reads archive after archive. Free of GoogleTest, for the fuzz
// harnesses.
#include "tests/support/PythonServer.h"

#include <optional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// One entry of an archive as a reader lists it.
struct ListedEntry
{
    std::string name;
    std::string content;
    bool operator==(const ListedEntry&) const = default;
};

/// Python's zipfile, started once and asked for one archive after another.
class ZipfileReader
{
public:
    /// Whether zipfile runs and answers.
    bool isRunning() const { return m_python.isRunning(); }

    /// The entries of the archive as zipfile lists and reads them, in archive order (their
    /// contents empty unless `withContents`); none when it refuses the archive, `why` then saying
    /// why.
    std::optional<std::vector<ListedEntry>> read(const std::string& archive, std::string& why, bool withContents = true)
    {
        const auto answer =
            m_python.ask(std::string(withContents ? "entries " : "names ") + PythonServer::hex(archive));
        if (!answer)
        {
            why = "Python's zipfile does not run";
            return std::nullopt;
        }
        std::vector<ListedEntry> entries;
        for (const std::string& line : *answer)
        {
            if (line.starts_with("refused "))
            {
                why = line.substr(8);
                return std::nullopt;
            }
            const std::size_t space = line.find(' ');
            entries.push_back({PythonServer::unhex(line.substr(0, space)), PythonServer::unhex(line.substr(space + 1))});
        }
        return entries;
    }

private:
    // Each request is "entries" or "names" and the archive's path in hexadecimal; each answer
    // a line per entry, its name and content (or nothing) in hexadecimal, or "refused <why>".
    PythonServer m_python{{"-c", R"(import sys, zipfile
for line in sys.stdin:
    what, path = line.split()
    try:
        with zipfile.ZipFile(bytes.fromhex(path).decode("utf-8", "surrogateescape")) as z:
            for info in z.infolist():
                content = z.read(info) if what == "entries" else b""
                print(info.filename.encode("utf-8", "surrogateescape").hex(), content.hex())
    except Exception as e:
        print("refused", type(e).__name__, str(e).replace("\n", " "))
    print("end", flush=True)
)"}};
};

}    // namespace Revududu::Testing
