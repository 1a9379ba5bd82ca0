/*
 * Checks the algorithm that exports a collection to a .zip archive or a .brx container file and
 * imports it again. The tests cover which data it accepts, its parameters, which files it agrees
 * to load and the reason it gives otherwise, how often the root metadata is read, and which save
 * targets it refuses. Most work in a temporary folder through exportCollection and
 * importCollection, make a good archive first and derive damaged ones from it. Messages count as
 * much as results, so errors are captured and compared word for word. The number of metadata reads
 * comes from a shared counter and is compared as a difference.
 */
#include "io/ASCIoAlgorithm.h"

#include "io/ArchiveRootMetadata.h"
#include "platform/algo/FileLoader.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/Filesystem.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/TestProgress.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
const std::string algorithmCategory = "RivizedPlugin.ASCIoAlgorithm";

/// The texts of the messages of this level and the algorithm's category.
std::vector<std::string> errorsOf(const ScopedLogCapture& log)
{
    // Filtering by category keeps errors logged by other parts out of exact comparisons.
    std::vector<std::string> texts;
    for (const Log::Message& m : log.messages(Log::Error))
        if (m.category == algorithmCategory)
            texts.push_back(m.text);
    return texts;
}

using ASCIoAlgorithmFrameTest = ArchiveFolderTest;
}    // namespace

TEST(ASCIoAlgorithmTest, OneCollectionGivesItsExporterNoneTheImporterOtherListsNothing)
{
    PluginTestData d;
    const auto image = imageSetOf(PixelType::Float, Modality::Any);
    struct Case
    {
        const char* what;
        DataList data;
        bool compatible;
        IoAlgorithm::IoMode mode;
        const AnatomicalStructureCollection* exported;
    };
    // The data given decides the direction: one collection gives an exporter, no data an importer.
    // The mode of the incompatible cases is left at its default, since the loop does not look at
    // it.
    const Case cases[] = {
        {"a collection", {d.first.get()}, true, IoAlgorithm::IoMode::Write, d.first.get()},
        {"nothing", {}, true, IoAlgorithm::IoMode::Read, nullptr},
        {"two collections", {d.first.get(), d.second.get()}, false, {}, nullptr},
        {"a collection and an image", {d.first.get(), image.get()}, false, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Asked without an output pointer, the answer must be the same as with one, and nothing is
        // created.
        EXPECT_EQ(ASCIoAlgorithm::createCompatible(c.data, nullptr), c.compatible);
        Algorithm* out = nullptr;
        ASSERT_EQ(ASCIoAlgorithm::createCompatible(c.data, &out), c.compatible);
        // Takes ownership at once, so the algorithm is freed even if a later check ends the test.
        // The cast of a null pointer gives null, which covers the incompatible cases.
        const std::unique_ptr<ASCIoAlgorithm> io(dynamic_cast<ASCIoAlgorithm*>(out));
        if (!c.compatible)
        {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->ioMode(), c.mode);
        EXPECT_EQ(io->exportCollection(), c.exported);
        EXPECT_EQ(io->supportedLocations(), IoAlgorithm::FileLocation);
        EXPECT_EQ(io->supportedFileExtensions(), (std::vector<std::string>{"zip", "brx"}));
    }
}

TEST(ASCIoAlgorithmTest, ParametersAndConfigurationAsTheHostEditsThem)
{
    GenericASC collection;
    collection.setName("Lumbar spine/2 (L1–L5)");
    ASCIoAlgorithm exporter(collection);
    // Characters outside a plain set become underscores byte by byte. The space and the bracket
    // before L1 give two, and the dash between L1 and L5, three bytes long in UTF-8, gives three.
    EXPECT_EQ(exporter.suggestedSaveFileName(), "Lumbar_spine_2__L1___L5_.brx");
    // An importer has no collection to take a name from, so the suggestion is empty.
    EXPECT_EQ(ASCIoAlgorithm().suggestedSaveFileName(), "");

    Properties configuration;
    exporter.configuration(&configuration);
    EXPECT_EQ(configuration.paramType("location"), PropertiesDetail::Path);
    const std::string* type = configuration.paramAttribute("location", "type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(*type, "OpenDirectory");
    for (const auto& [name, label] : {std::pair{"includeMeshes", "Meshes"}, std::pair{"includeImages", "Images"}})
    {
        bool value = false;
        // Both options start as true; value is set to false first, so that a parameter that is not
        // written cannot pass.
        EXPECT_TRUE(configuration.param(name, value) && value) << name;
        EXPECT_EQ(*configuration.paramAttribute(name, "label"), label);
        EXPECT_EQ(*configuration.paramAttribute(name, "useroption"), "rw");
    }

    Properties changed;
    changed.setParam("includeImages", false);
    changed.setParam("location", std::string("/tmp/x.zip"));
    // The properties name two of the parameters. Those not named keep their value, which is why
    // includeMeshes is still true below.
    exporter.configure(&changed);
    // Null is accepted and changes nothing.
    exporter.configure(nullptr);
    EXPECT_FALSE(exporter.includeImages.value());
    EXPECT_TRUE(exporter.includeMeshes.value());
    EXPECT_EQ(exporter.location(), "/tmp/x.zip");
}

TEST_F(ASCIoAlgorithmFrameTest, CanLoadOnlyArchivesOfVersionOneZero)
{
    const auto collection = liverAndSpleen();
    ASSERT_EQ(exportCollection(*collection, path("good.zip")), Algorithm::Success);
    const std::string metadata = entryText(path("good.zip"), "metadata.json");
    ASSERT_NE(metadata.find("\"1.0\""), std::string::npos);
    std::string other = metadata;
    // The pattern includes the quotes and is 5 characters long, so the version string is replaced
    // and a bare number 1.0 elsewhere would not match.
    other.replace(other.find("\"1.0\""), 5, "\"1.1\"");
    // Each variant keeps the entries of the good archive and replaces the root metadata, so a
    // refusal can come from nothing else. An empty optional leaves the entry out.
    writeRawArchive(path("newer.zip"), entriesWith(path("good.zip"), {{"metadata.json", other}}));
    writeRawArchive(path("unversioned.zip"), entriesWith(path("good.zip"), {{"metadata.json", "{\"name\": \"x\"}"}}));
    writeRawArchive(path("no-metadata.zip"), entriesWith(path("good.zip"), {{"metadata.json", std::nullopt}}));
    writeRawArchive(path("not-json.zip"), entriesWith(path("good.zip"), {{"metadata.json", "{\"version\": "}}));
    // Asking about these aborted or overflowed the stack of the host: a child named by an object,
    // a parameter name of a million "/", each one more level of sub-trees. Members nothing reads,
    // they are kept as they are.
    writeRawArchive(path("child-named-by-object.zip"),
                    entriesWith(path("good.zip"), {{"metadata.json", R"({"@children":[{"@name":{}}]})"}}));
    // The version is valid here, so the archive has to be accepted in spite of the name with a
    // million slashes.
    writeRawArchive(path("slash-name.zip"),
                    entriesWith(path("good.zip"), {{"metadata.json", R"({"version": "1.0", ")" + std::string(1000000, '/') + R"(": 1})"}}));
    std::filesystem::copy_file(path("good.zip"), path("upper.ZIP"));
    // An archive's content under the container file's extension: canLoad turns it down, and the
    // reason stays empty.
    std::filesystem::copy_file(path("good.zip"), path("good.brx"));
    std::ofstream(path("text.zip")) << "not an archive";
    std::ifstream good(path("good.zip"), std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(good), std::istreambuf_iterator<char>()};
    // A zip archive keeps its directory of entries at the end, so the first half has lost it and
    // cannot be opened.
    std::ofstream(path("cut.zip"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    std::ofstream(path("random.zip"), std::ios::binary) << std::string("\x50\x4b\x03\x04\x9c\x01\xff\x00\x17", 9);

    // The host tells the user why a file with the extension is refused, in one line.
    const std::string noArchive = "it is no readable zip archive (Not a zip archive)";
    const std::string unreadableMetadata = "its root metadata.json cannot be read: ";
    const std::string wrongVersion = "its root metadata.json does not give the version \"1.0\" that this reader reads";
    struct Case
    {
        const char* file;
        bool loadable;
        std::string refusal;
    };
    const Case cases[] = {
        {"good.zip", true, ""},
        {"upper.ZIP", true, ""},
        {"newer.zip", false, wrongVersion},
        {"unversioned.zip", false, wrongVersion},
        {"no-metadata.zip", false, "it is no collection archive: it has no root metadata.json"},
        {"not-json.zip", false, unreadableMetadata},
        {"child-named-by-object.zip", false, wrongVersion},
        {"slash-name.zip", true, ""},
        {"good.brx", false, ""},
        {"text.zip", false, noArchive},
        {"cut.zip", false, noArchive},
        {"random.zip", false, noArchive},
        {"missing.zip", false, "it is no readable zip archive (No such file)"},
    };
    // One importer answers for the whole table, so an answer must not depend on the file asked
    // about before.
    const ASCIoAlgorithm importer;
    for (const Case& c : cases)
    {
        EXPECT_EQ(importer.canLoad(path(c.file)), c.loadable) << c.file;
        const std::string refusal = importer.loadRefusal(path(c.file));
        // The JSON reader's own reason follows the archive's words.
        if (c.refusal == unreadableMetadata)
            EXPECT_TRUE(refusal.starts_with(unreadableMetadata) && refusal.size() > unreadableMetadata.size())
                << c.file << ": " << refusal;
        else
            EXPECT_EQ(refusal, c.refusal) << c.file;
    }

    // Read anyway, an archive of another version fails on its root metadata.
    for (const char* file : {"newer.zip", "unversioned.zip"})
    {
        ScopedLogCapture log;
        // The import checks the version for itself and does not rely on canLoad having been asked.
        EXPECT_EQ(importCollection(path(file)).status, Algorithm::Error);
        const std::vector<std::string> errors = errorsOf(log);
        ASSERT_EQ(errors.size(), 1u) << file;
        const std::string prefix = "Issue reading global metadata: ";
        // rfind with position 0 looks at the start alone, so a result of 0 means that the message
        // begins with the prefix.
        ASSERT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
        // The rest of the message is a path. Its last part is compared, as the folder before it is
        // not fixed.
        EXPECT_EQ(Filesystem::Path(errors[0].substr(prefix.size())).filename(), "metadata.json");
    }
}

// The host asks one importer whether it reads an archive and imports the archive with another:
// the root metadata, which may hold thousands of attributes, is read once for both. An archive
// rewritten in between is read as it is now.
TEST_F(ASCIoAlgorithmFrameTest, AnOpenReadsTheRootMetadataOnceAndARewrittenArchiveAsItIsNow)
{
    ASSERT_EQ(exportCollection(*liverAndSpleen(), path("organs.zip")), Algorithm::Success);
    std::string renamed = entryText(path("organs.zip"), "metadata.json");
    // The name is searched with its quotes, 8 characters in all, so the replacement stays valid
    // JSON.
    const std::size_t name = renamed.find("\"Organs\"");
    ASSERT_NE(name, std::string::npos);
    renamed.replace(name, 8, "\"Renamed\"");
    writeRawArchive(path("renamed.zip"), entriesWith(path("organs.zip"), {{"metadata.json", renamed}}));

    // The counter is static and goes on rising from test to test, so a difference is taken instead
    // of its value.
    std::uint64_t before = ArchiveRootMetadata::treesRead();
    IO::FileLoader loader;
    std::optional<OwningDataList> opened = loader.load(path("organs.zip"));
    ASSERT_TRUE(opened) << loader.errorMessage();
    const std::vector<AnatomicalStructureCollection*> collections =
        opened->dataListView().getAll<AnatomicalStructureCollection>();
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections[0]->name(), "Organs");
    EXPECT_EQ(collections[0]->numAnatomicalStructures(), 2);
    // The loader both asks and imports, and one read has to serve the two steps.
    EXPECT_EQ(ArchiveRootMetadata::treesRead() - before, 1u);

    std::filesystem::copy_file(path("organs.zip"), path("rewritten.zip"));
    // This call reads the root metadata of the old content, which an import would take over if the
    // file had stayed the same.
    ASSERT_TRUE(ASCIoAlgorithm().canLoad(path("rewritten.zip")));
    std::filesystem::copy_file(path("renamed.zip"), path("rewritten.zip"),
                               std::filesystem::copy_options::overwrite_existing);
    // Taken after canLoad, so the one read counted below belongs to the import: it noticed the new
    // content and did not use the tree read earlier.
    before = ArchiveRootMetadata::treesRead();
    const Imported imported = importCollection(path("rewritten.zip"));
    ASSERT_EQ(imported.status, Algorithm::Success);
    EXPECT_EQ(imported.collection->name(), "Renamed");
    EXPECT_EQ(ArchiveRootMetadata::treesRead() - before, 1u);
}

// The import takes the root tree it is handed and may change it: the next open of the same
// archive reads the file again and gets what the file holds, and the tree is not held in memory
// beyond the open that took it.
TEST_F(ASCIoAlgorithmFrameTest, AnImportTakesTheRootTreeSoTheNextOpenReadsTheFileAgain)
{
    ASSERT_EQ(exportCollection(*liverAndSpleen(), path("organs.zip")), Algorithm::Success);
    // canLoad reads the tree and the first import takes it. The counter is noted after both, so
    // the single read further down is the second import's own.
    ASSERT_TRUE(ASCIoAlgorithm().canLoad(path("organs.zip")));
    ASSERT_EQ(importCollection(path("organs.zip")).status, Algorithm::Success);
    const std::uint64_t before = ArchiveRootMetadata::treesRead();
    const Imported again = importCollection(path("organs.zip"));
    ASSERT_EQ(again.status, Algorithm::Success);
    EXPECT_EQ(identifiers(*again.collection), (std::vector<std::string>{"Liver", "Spleen"}));
    EXPECT_EQ(ArchiveRootMetadata::treesRead() - before, 1u);

    const std::string text = R"({"name": "Organs"})";
    std::ofstream(path("metadata.json"), std::ios::binary) << text;
    // The tree is first read from the text, and load is then asked for a file with the same
    // content. The first load may hand over that tree; the second has to give one that does not
    // show the change made in between.
    ASSERT_TRUE(ArchiveRootMetadata::read(text));
    PropertiesIO::ReadBudget firstOpen;
    PropertiesIO::JsonReading reading;
    const std::shared_ptr<Properties> taken = ArchiveRootMetadata::load(path("metadata.json"), firstOpen, reading);
    ASSERT_NE(taken, nullptr);
    taken->setParam("name", "Changed");
    // Each open gets a budget of its own, so what the first one used does not count against the
    // second.
    PropertiesIO::ReadBudget secondOpen;
    const std::shared_ptr<Properties> read = ArchiveRootMetadata::load(path("metadata.json"), secondOpen, reading);
    ASSERT_NE(read, nullptr);
    std::string name;
    EXPECT_TRUE(read->param("name", name));
    EXPECT_EQ(name, "Organs");
}

// The host offers a file to the importer by its extension in any case; both directions take
// what the other takes. Locations that are no file to write or read fail, saying why where the
// user gave something to write to.
TEST_F(ASCIoAlgorithmFrameTest, ExtensionsInAnyCaseAreReadAndWrittenAndOtherLocationsFail)
{
    const auto collection = liverAndSpleen();
    ScopedLogCapture log;
    ASSERT_EQ(exportCollection(*collection, path("upper.ZIP")), Algorithm::Success);
    ASSERT_EQ(exportCollection(*collection, path("upper.Brx")), Algorithm::Success);
    EXPECT_TRUE(errorsOf(log).empty());
    for (const char* file : {"upper.ZIP", "upper.Brx"})
    {
        const Imported imported = importCollection(path(file));
        EXPECT_EQ(imported.status, Algorithm::Success) << file;
        ASSERT_NE(imported.collection, nullptr) << file;
        EXPECT_EQ(identifiers(*imported.collection), (std::vector<std::string>{"Liver", "Spleen"}));
    }

    std::ofstream(path("text.txt")) << "text";
    for (const char* file : {"text.txt", "missing.zip", ""})
    {
        // Cleared for each file, so that a message is reported for the file that caused it.
        log.clear();
        const Imported imported = importCollection(path(file));
        EXPECT_EQ(imported.status, Algorithm::Error) << file;
        EXPECT_EQ(imported.collection, nullptr) << file;
        // The whole log is checked here, not just the algorithm's category: a location that cannot
        // be read fails through its status alone.
        EXPECT_TRUE(log.messages(Log::Error).empty()) << file;
    }

    log.clear();
    EXPECT_EQ(exportCollection(*collection, path("out.txt")), Algorithm::Error);
    // The extension appears in the message without its dot.
    EXPECT_EQ(errorsOf(log), std::vector<std::string>{"Cannot write unsupported file format: \"txt\""});
    // The refusal has to come before anything is written, so no file may be left at the target.
    EXPECT_FALSE(Filesystem::Path(path("out.txt")).exists());
    log.clear();
    EXPECT_EQ(exportCollection(*collection, ""), Algorithm::Error);
    EXPECT_EQ(errorsOf(log), std::vector<std::string>{"Cannot write: no location is given"});
    // What is no regular file is refused in the words of the host's --save, and stays what it is.
    Filesystem::createDirectories(path("folder.zip"));
    ASSERT_EQ(::mkfifo(path("fifo.zip").c_str(), 0600), 0);
    // Creating a device node usually needs privileges. The result is kept, and the case is skipped
    // where it did not work.
    const bool device = ::mknod(path("null.brx").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // A socket of its own, where its path fits in an address.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const Utils::ScopeGuard closeSocket([socket] { ::close(socket); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is left free, so the path is terminated even when it is
    // cut.
    path("socket.zip").copy(address.sun_path, sizeof address.sun_path - 1);
    // The length is tested first, so a path that was cut is not bound. The socket's file exists
    // only if bind succeeds, and the case is skipped otherwise.
    const bool bound = path("socket.zip").size() < sizeof address.sun_path &&
                       ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const std::pair<const char*, const char*> refused[] = {{"folder.zip", "a folder"},
                                                           {"fifo.zip", "a FIFO"},
                                                           {"null.brx", "a character device"},
                                                           {"socket.zip", "a socket"}};
    for (const auto& [file, kind] : refused)
    {
        // The names are compared as strings, since comparing the character pointers would not
        // compare their text.
        if ((file == std::string("null.brx") && !device) || (file == std::string("socket.zip") && !bound))
            continue;
        SCOPED_TRACE(file);
        log.clear();
        EXPECT_EQ(exportCollection(*collection, path(file)), Algorithm::Error);
        EXPECT_EQ(errorsOf(log), std::vector<std::string>{"cannot save " + path(file) + ": it is " + kind +
                                                          ", which a save does not replace; save to a regular file or "
                                                          "a new name"});
    }
    // Writing to a FIFO or replacing it would both be wrong; it has to be a FIFO still.
    EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.zip")));
    // A new file in the place of a hard link would split it from the others: refused in the
    // words of the host's --save, both names keeping their content.
    for (const char* file : {"linked.zip", "linked.brx"})
    {
        SCOPED_TRACE(file);
        std::ofstream(path(file)) << "old";
        // The second name raises the link count to 2, the number the message gives. Both
        // extensions are tried, as they stand for different writers.
        std::filesystem::create_hard_link(path(file), path(file) + ".other");
        log.clear();
        EXPECT_EQ(exportCollection(*collection, path(file)), Algorithm::Error);
        EXPECT_EQ(errorsOf(log), std::vector<std::string>{"cannot save " + path(file) +
                                                          ": it is one of 2 hard links to the same file, which a new "
                                                          "file in its place would split from the others; save to "
                                                          "another name, or remove the other links first"});
        // Both names are read: a write into the shared file would change the two, a replacement
        // just the first.
        EXPECT_EQ(fileContent(path(file)), "old");
        EXPECT_EQ(fileContent(path(file) + ".other"), "old");
    }
}

TEST_F(ASCIoAlgorithmFrameTest, ContainerFileRoundTripKeepsEveryStore)
{
    GenericASC collection;
    collection.setName("rich");
    collection.addAnatomicalStructure(richStructure("L1", 0));
    // The second structure is made with another number than the first, so that mixing up the two
    // would show in the comparison.
    collection.addAnatomicalStructure(richStructure("L2", 30));
    TestProgress progress;
    ASSERT_EQ(exportCollection(collection, path("rich.brx"), {.meshes = true, .images = true}, &progress), Algorithm::Success);
    // The container file's writer reports within the export's one step.
    const auto tasksOf = [](const TestProgress& reported) {
        // Collects the descriptions in the order reported and checks on the way that each task
        // reached its last step, so a task left unfinished is named in the failure.
        std::vector<std::string> tasks;
        for (const TestProgress::Record& record : reported.records())
        {
            tasks.push_back(record.description);
            EXPECT_EQ(record.currentStep, record.steps) << record.description;
        }
        return tasks;
    };
    // The exact list fixes the nesting order: the export's own task comes first and the container
    // file's tasks follow inside it.
    EXPECT_EQ(tasksOf(progress), (std::vector<std::string>{"Exporting ASC...", "Writing " + path("rich.brx"),
                                                           "Writing structures", "Writing the elements of a block"}));

    TestProgress importProgress;
    const Imported imported = importCollection(path("rich.brx"), {.meshes = true, .images = true}, &importProgress);
    ASSERT_EQ(imported.status, Algorithm::Success);
    ASSERT_NE(imported.collection, nullptr);
    EXPECT_EQ(imported.collection->name(), "rich");
    ASSERT_EQ(imported.collection->size(), 2);
    const auto* generic = dynamic_cast<const GenericASC*>(imported.collection.get());
    ASSERT_NE(generic, nullptr);
    // The comparison needs the concrete type, hence the cast above. It covers the content of the
    // structures, beyond the name and the count.
    expectEqualCollections(*generic, collection);
    // Reading reports the elements of a block before the structures, the reverse of the order when
    // writing.
    EXPECT_EQ(tasksOf(importProgress), (std::vector<std::string>{"Importing ASC...", "Reading " + path("rich.brx"),
                                                                 "Reading the elements of a block",
                                                                 "Reading structures"}));

    // A container file holding something else, or more than one collection, gives nothing.
    ASSERT_TRUE(RevududuFile(path("two.brx")).save(DataList{&collection, &collection}));
    const auto image = imageSetOf(PixelType::Float, Modality::Any);
    ASSERT_TRUE(RevududuFile(path("image.brx")).save(DataList{image.get()}));
    for (const char* file : {"two.brx", "image.brx"})
    {
        const Imported other = importCollection(path(file));
        // Both files are valid container files that save without error, so the failure has to come
        // from what they hold: an import needs exactly one collection and must not pick one of
        // two.
        EXPECT_EQ(other.status, Algorithm::Error) << file;
        EXPECT_EQ(other.collection, nullptr) << file;
    }
}
