#pragma once

// A collection exported to an archive by the host and reopened by the host and by Python's
// zipfile: what each reads, and the first difference between them and the collection. Free of
// GoogleTest, for the fuzz harness.
#include "io/ASCIoAlgorithm.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/ZipArchive.h"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace Revududu::Testing
{
/// One entry of an archive as a reader lists it.
struct ListedEntry
{
    std::string name;
    std::string content;
    bool operator==(const ListedEntry&) const = default;
};

/// The entries of an archive as the host's zip reader lists them, in archive order; none when it
/// refuses the archive, `why` then saying why.
inline std::optional<std::vector<ListedEntry>> entriesAsTheHostReadsThem(const std::string& archive, std::string& why)
{
    const Compression::zip::ZipArchive zip(archive, Compression::zip::ZipArchive::OpenExisting);
    if (!zip.isOpen())
    {
        why = zip.openError();
        return std::nullopt;
    }
    std::vector<ListedEntry> entries;
    for (const std::string& name : zip.entryNames())
    {
        const auto bytes = zip.extractSingle(name);
        if (!bytes)
        {
            why = bytes.error().message;
            return std::nullopt;
        }
        entries.push_back({name, std::string(bytes.value().begin(), bytes.value().end())});
    }
    return entries;
}

/// Python's zipfile (of the interpreter Debian's Python packages install for), started once and
/// asked for one archive after another, as starting it takes longer than it takes to read one.
class ZipfileReader : Utils::NotCopyable
{
public:
    ZipfileReader()
    {
        // Each request is "entries" or "names" and the archive's path in hexadecimal; each answer
        // a line per entry, its name and content (or nothing) in hexadecimal, then "end", or
        // "refused <why>" first when zipfile refuses the archive.
        static constexpr const char* script = R"(import sys, zipfile
for line in sys.stdin:
    what, path = line.split()
    try:
        with zipfile.ZipFile(bytes.fromhex(path).decode("utf-8", "surrogateescape")) as z:
            for info in z.infolist():
                content = z.read(info) if what == "entries" else b""
                print(info.filename.encode("utf-8", "surrogateescape").hex(), content.hex())
    except Exception as e:
        print("refused", type(e).__name__, e)
    print("end", flush=True)
)";
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0)
            return;
        if (::pipe(fromChild) != 0)
        {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        for (const int descriptor : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&actions, descriptor);
        char python[] = "/usr/bin/python3";
        char option[] = "-c";
        std::string code = script;
        char* arguments[] = {python, option, code.data(), nullptr};
        const bool started = ::posix_spawn(&m_child, python, &actions, nullptr, arguments, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_requests = ::fdopen(toChild[1], "w");
        m_answers = ::fdopen(fromChild[0], "r");
        if (!started)
            m_child = -1;
    }
    ~ZipfileReader()
    {
        if (m_requests)
            std::fclose(m_requests);
        if (m_answers)
            std::fclose(m_answers);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    /// Whether zipfile runs and answers.
    bool isRunning() const { return m_child > 0 && m_requests && m_answers; }

    /// The entries of the archive as zipfile lists and reads them, in archive order (their
    /// contents empty unless `withContents`); none when it refuses the archive, `why` then saying
    /// why.
    std::optional<std::vector<ListedEntry>> read(const std::string& archive, std::string& why, bool withContents = true)
    {
        if (!isRunning())
        {
            why = "Python's zipfile does not run";
            return std::nullopt;
        }
        std::fprintf(m_requests, "%s %s\n", withContents ? "entries" : "names", hex(archive).c_str());
        std::fflush(m_requests);
        std::vector<ListedEntry> entries;
        bool refused = false;
        for (std::string line; readLine(line) && line != "end";)
        {
            if (line.starts_with("refused "))
            {
                refused = true;
                why = line.substr(8);
                continue;
            }
            const std::size_t space = line.find(' ');
            entries.push_back({unhex(line.substr(0, space)), unhex(line.substr(space + 1))});
        }
        if (refused)
            return std::nullopt;
        return entries;
    }

private:
    static std::string hex(const std::string& bytes)
    {
        std::string text;
        for (const char c : bytes)
            text += fmt::format("{:02x}", std::uint8_t(c));
        return text;
    }
    static std::string unhex(const std::string& text)
    {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
        return bytes;
    }
    bool readLine(std::string& line)
    {
        line.clear();
        for (int c; (c = std::fgetc(m_answers)) != EOF;)
        {
            if (c == '\n')
                return true;
            line += char(c);
        }
        return false;
    }

    pid_t m_child = -1;
    std::FILE* m_requests = nullptr;
    std::FILE* m_answers = nullptr;
};

/// The first difference between two collections in what an archive carries of them: the
/// collection's name and metadata, its structures' identifiers in order and metadata, their meshes'
/// keys, names and metadata; empty when there is none.
inline std::string collectionDifference(const AnatomicalStructureCollection& written,
                                        const AnatomicalStructureCollection& read)
{
    if (read.name() != written.name())
        return fmt::format("the collection's name reads {:?}, not {:?}", read.name(), written.name());
    if (!(read.attributes() == written.attributes()))
        return "the collection's metadata differs";
    if (read.size() != written.size())
        return fmt::format("{} structures read, not {}", read.size(), written.size());
    for (int i = 0; i < written.size(); ++i)
    {
        const AnatomicalStructure& a = *written.anatomicalStructure(i);
        const AnatomicalStructure& b = *read.anatomicalStructure(i);
        if (b.identifier() != a.identifier())
            return fmt::format("structure {} reads as {:?}, not {:?}", i, b.identifier(), a.identifier());
        if (!(b.attributes() == a.attributes()))
            return fmt::format("the metadata of structure {:?} differs", a.identifier());
        if (b.meshes().size() != a.meshes().size())
            return fmt::format("structure {:?} has {} meshes, not {}", a.identifier(), b.meshes().size(),
                               a.meshes().size());
        for (const auto& [key, entry] : a.meshes())
        {
            if (!b.meshes().has(key))
                return fmt::format("structure {:?} lacks mesh {:?}", a.identifier(), key);
            if (b.meshes()[key].value()->name() != entry.value()->name() ||
                !(b.meshes()[key].attributes() == entry.attributes()))
                return fmt::format("mesh {:?} of structure {:?} differs", key, a.identifier());
        }
    }
    return {};
}

/// Exports the collection to the archive with the host, reopens it with the host's zip reader, with
/// Python's zipfile and with the host's import, and says what differs: the first difference
/// between the entries as the two readers list them, or between the collection and the one
/// imported; empty when everything is equal.
inline std::string archiveRoundTripDifference(const AnatomicalStructureCollection& collection,
                                              const std::string& archive, ZipfileReader& zipfile)
{
    {
        ASCIoAlgorithm exporter(collection);
        exporter.setLocation(archive);
        exporter.compute();
        if (exporter.status() != Algorithm::Success)
            return fmt::format("the export fails with status {}", exporter.status());
    }
    std::string hostRefusal;
    const auto host = entriesAsTheHostReadsThem(archive, hostRefusal);
    if (!host)
        return "the host refuses its export: " + hostRefusal;
    std::string zipfileRefusal;
    const auto python = zipfile.read(archive, zipfileRefusal);
    if (!python)
        return "zipfile refuses the export: " + zipfileRefusal;
    if (python->size() != host->size())
        return fmt::format("zipfile reads {} entries, the host {}", python->size(), host->size());
    for (std::size_t i = 0; i < host->size(); ++i)
        if ((*python)[i] != (*host)[i])
            return fmt::format("entry {} reads as {:?} in zipfile and as {:?} in the host", i, (*python)[i].name,
                               (*host)[i].name);
    ASCIoAlgorithm importer;
    importer.setLocation(archive);
    importer.compute();
    OwningDataList output = importer.takeOutput();
    if (importer.status() != Algorithm::Success || output.size() != 1)
        return fmt::format("the import of the export fails with status {}", importer.status());
    const auto* read = dynamic_cast<const AnatomicalStructureCollection*>(output[0]);
    if (!read)
        return "the import gives no collection";
    return collectionDifference(collection, *read);
}
}    // namespace Revududu::Testing
