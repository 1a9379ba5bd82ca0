/*
 * Checks the repository that serves the plug-in's enciphered shaders against the plain source
 * files on disk. Most tests build a repository directly and query it by bare file name; the
 * tampering test gives it a damaged copy of the stored table, and the destruction test goes
 * through the global Resource registry, where the repository's name is a prefix. Log captures and
 * the host journal show what a call did besides returning a value, so each is started or cleared
 * just before the calls it has to witness.
 */
#include "platform/core/HostJournal.h"
#include "platform/core/ScopedLogCapture.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

using namespace Revududu;
using RivizedPlugin::Repository_RevududuRivizedPluginShadersRepository;
using RivizedPlugin::StoredShaderResource;

namespace
{
// Reads in binary mode so that no line end is translated and the bytes can be compared exactly. A
// file that cannot be opened records a failure but does not stop the test; the caller then gets an
// empty buffer.
ByteBuffer shaderSource(const std::string& fileName)
{
    std::ifstream in(std::string(RIVIZED_SHADER_SOURCE_DIR) + "/" + fileName, std::ios::binary);
    EXPECT_TRUE(in) << fileName;
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}    // namespace

TEST(Repository_RevududuRivizedPluginShadersRepositoryTest, ServesThePlainShaderSources)
{
    const Repository_RevududuRivizedPluginShadersRepository repository;
    EXPECT_EQ(repository.name(), "RevududuRivizedPluginShadersRepository");
    // Opened before the loop, so the check at the end covers all the lookups and queries made in
    // it.
    ScopedLogCapture log;
    for (const char* fileName : {"ApplyASCDeformation.frag", "MeshXRay3D.frag"})
    {
        SCOPED_TRACE(fileName);
        const ByteBuffer source = shaderSource(fileName);
        // Stops here if the reference is missing or empty, since comparing against nothing would
        // say little about the repository.
        ASSERT_FALSE(source.empty());
        EXPECT_TRUE(repository.contains(fileName));
        EXPECT_EQ(repository.query(fileName), source);
        EXPECT_EQ(repository.query(fileName), source) << "every query deciphers anew";
    }
    EXPECT_TRUE(log.messages().empty());
}

// The library holds the sources enciphered, not as text.
TEST(Repository_RevududuRivizedPluginShadersRepositoryTest, StoredBytesAreNotThePlainText)
{
    for (const StoredShaderResource& stored : RivizedPlugin::storedShaderResources())
    {
        SCOPED_TRACE(stored.fileName);
        // The size is passed explicitly because enciphered bytes can include zeros, which would
        // end a C string early.
        const std::string_view bytes(reinterpret_cast<const char*>(stored.data), stored.size);
        EXPECT_EQ(bytes.find("#version"), std::string_view::npos);
        // The stored form is exactly 40 bytes longer than its source: 1000 bytes of text would be
        // stored as 1040.
        EXPECT_EQ(stored.size, shaderSource(std::string(stored.fileName)).size() + 40);
    }
}

TEST(Repository_RevududuRivizedPluginShadersRepositoryTest, UnknownNamesGiveNothingSilently)
{
    const Repository_RevududuRivizedPluginShadersRepository repository;
    ScopedLogCapture log;
    // Lookup needs the exact file name. A change of case, a trailing blank or the repository
    // prefix, which belongs to Resource::query, must each miss, and a miss is not logged.
    for (const char* fileName : {"", "applyascdeformation.frag", "RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag",
                                 "ApplyASCDeformation.frag ", "Other.frag"})
    {
        SCOPED_TRACE(fileName);
        EXPECT_FALSE(repository.contains(fileName));
        EXPECT_EQ(repository.query(fileName), std::nullopt);
    }
    EXPECT_TRUE(log.messages().empty());
}

TEST(Repository_RevududuRivizedPluginShadersRepositoryTest, TamperedBytesGiveTheDecryptionErrorAndNothing)
{
    const auto original = RivizedPlugin::storedShaderResources();
    ASSERT_EQ(original.size(), 2u);
    const StoredShaderResource& applier = original[0];
    ASSERT_EQ(applier.fileName, "ApplyASCDeformation.frag");

    // Damage to the first byte, to one further in and to the last byte must each be noticed.
    for (std::size_t position : {std::size_t(0), std::size_t(30), applier.size - 1})
    {
        SCOPED_TRACE(position);
        // The damage is done to a copy, and the table entry points into it. Both are declared
        // before the repository and so outlive it.
        ByteBuffer tampered(applier.data, applier.data + applier.size);
        // Flipping one bit guarantees a changed value, whatever the byte was: 0x41 becomes 0x61.
        tampered[position] ^= 0x20;
        const StoredShaderResource resources[] = {{applier.fileName, tampered.data(), tampered.size()}, original[1]};
        const Repository_RevududuRivizedPluginShadersRepository repository(resources);

        ScopedLogCapture log;
        EXPECT_EQ(repository.query("ApplyASCDeformation.frag"), std::nullopt);
        const auto messages = log.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].level, 4);
        EXPECT_EQ(messages[0].category, "Core.Resource.Repository");
        EXPECT_EQ(messages[0].text, "Error during decryption of resource ApplyASCDeformation.frag from repository "
                                    "RevududuRivizedPluginShadersRepository");

        // The repository stays usable for its intact resource.
        EXPECT_EQ(repository.query("MeshXRay3D.frag"), shaderSource("MeshXRay3D.frag"));
    }
}

TEST(Repository_RevududuRivizedPluginShadersRepositoryTest, DestructionWithdrawsItOnce)
{
    // The whole journal is compared below, so entries left by earlier tests in the same process
    // must go first.
    HostJournal::clear();
    auto repository = std::make_unique<Repository_RevududuRivizedPluginShadersRepository>();
    Resource::addRepository(repository.get());
    EXPECT_EQ(Resource::query("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"),
              shaderSource("ApplyASCDeformation.frag"));
    // Nothing is unregistered by hand: the destructor itself has to withdraw the repository, and
    // the journal must show that exactly once.
    repository.reset();
    EXPECT_TRUE(Resource::repositories().empty());
    const std::vector<HostJournal::Entry> expected = {
        {"ResourceRepository", "RevududuRivizedPluginShadersRepository"},
        {"ResourceRepositoryRemoved", "RevududuRivizedPluginShadersRepository"},
    };
    EXPECT_EQ(HostJournal::entries(), expected);
}

TEST(Repository_RevududuRivizedPluginShadersRepositoryTest, QueriesRunConcurrently)
{
    const Repository_RevududuRivizedPluginShadersRepository repository;
    const ByteBuffer source = shaderSource("ApplyASCDeformation.frag");
    std::vector<std::thread> threads;
    std::vector<int> matches(4, 0);
    // Each thread writes only its own element of matches, so no lock is needed. The index is
    // captured by value because the loop goes on changing it.
    for (std::size_t t = 0; t < matches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                matches[t] += repository.query("ApplyASCDeformation.frag") == source;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Read only after the joins, which make the threads' writes visible here. Each of the four
    // threads must have matched 50 times out of 50.
    EXPECT_EQ(matches, std::vector<int>(4, 50));
}
