// Names answered without a resolver: the hosts file's text read into a table, addresses written in dotted
// decimal, and the answers that need nobody to ask; and the hosts file read again only when it changes.

#include "platform/socket/HostsTable.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/socket/HostsFile.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::TemporaryFolder;

TEST(HostsTableTest, DottedDecimalIsFourNumbersUpTo255AndNothingElse) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"127.0.0.1", 0x7F000001},
        {"0.0.0.0", 0x00000000},
        {"255.255.255.255", 0xFFFFFFFF},
        {"192.168.10.200", 0xC0A80AC8},
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"::1", std::nullopt},
        {"", std::nullopt},
        {"localhost", std::nullopt},
        // The short form and a leading zero (octal) mean other addresses to some readers.
        {"127.1", std::nullopt},
        {"010.0.0.1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDottedDecimal(c.text), c.expected);
    }
}

TEST(HostsTableTest, AHostsFileGivesEachNameItsIpv4AddressesInFileOrder) {
    const HostsTable table = ParseHostsFile("# the loopback\n"
                                            "127.0.0.1\tlocalhost\n"
                                            "::1     localhost ip6-localhost   # IPv6: not for SOCKS4\n"
                                            "10.0.0.7  Build.Example  build # two names\r\n"
                                            "10.0.0.8 build.example\n"
                                            "10.0.0.7 build.example\n" // listed again: kept once
                                            "   \n"
                                            "10.0.0.9\n" // an address without a name
                                            "#10.0.0.10 commented.example\n"
                                            "300.0.0.1 bad.example\n"
                                            "10.0.0.11 last.example"); // no newline at the end
    const HostsTable expected{
        {"localhost", {0x7F000001}},
        {"build.example", {0x0A000007, 0x0A000008}},
        {"build", {0x0A000007}},
        {"last.example", {0x0A00000B}},
    };
    EXPECT_EQ(table, expected);
}

TEST(HostsTableTest, AddressesHostsNamesLocalhostAndInvalidNamesAreAnsweredWithoutAResolver) {
    const HostsTable hosts{{"build.example", {0x0A000007, 0x0A000008}}, {"router", {0xC0A80001}}};
    const struct {
        const char* name;
        std::optional<HostAddresses> expected;
    } cases[] = {
        {"10.1.2.3", HostAddresses{0x0A010203}},
        {"build.example", HostAddresses{0x0A000007, 0x0A000008}},
        {"BUILD.Example", HostAddresses{0x0A000007, 0x0A000008}},
        {"build.example.", HostAddresses{0x0A000007, 0x0A000008}},
        {"router", HostAddresses{0xC0A80001}},
        {"localhost", HostAddresses{0x7F000001}},
        {"LocalHost.", HostAddresses{0x7F000001}},
        {"nothing.invalid", HostAddresses{}},
        {"a.b.INVALID", HostAddresses{}},
        {"invalid", HostAddresses{}},
        {"server.example", std::nullopt},
        {"invalid.example", std::nullopt},
        {"notinvalid", std::nullopt},
        {"127.1", std::nullopt}, // left to the system resolver, which knows its own forms
        {"build", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerLocally(c.name, hosts), c.expected);
    }
}

TEST(HostsTableTest, AHostsFileThatListsLocalhostElsewhereIsBelieved) {
    const HostsTable hosts = ParseHostsFile("127.0.1.1 localhost\n");
    EXPECT_EQ(AnswerLocally("localhost", hosts), HostAddresses{0x7F000101});
}

TEST(HostsFileTest, TheFileIsReadAgainWhenItChangesAndAMissingFileIsEmpty) {
    TemporaryFolder folder;
    const std::filesystem::path path = folder.Path() / "hosts";
    HostsFile hosts(path);
    EXPECT_TRUE(hosts.Current().empty());

    folder.Write("hosts", "10.0.0.1 first.example\n");
    EXPECT_EQ(hosts.Current(), (HostsTable{{"first.example", {0x0A000001}}}));

    // Same size, a new modification time: read again.
    folder.Write("hosts", "10.0.0.2 first.example\n");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(hosts.Current(), (HostsTable{{"first.example", {0x0A000002}}}));

    // Another file moved in under the name, with the same size and time: read again.
    const auto time = std::filesystem::last_write_time(path);
    folder.Write("new-hosts", "10.0.0.3 first.example\n");
    std::filesystem::last_write_time(folder.Path() / "new-hosts", time);
    std::filesystem::rename(folder.Path() / "new-hosts", path);
    EXPECT_EQ(hosts.Current(), (HostsTable{{"first.example", {0x0A000003}}}));

    std::filesystem::remove(path);
    EXPECT_TRUE(hosts.Current().empty());
}

TEST(HostsFileTest, AFileWhoseSizeTimeAndIdentityStayIsNotReadAgain) {
    TemporaryFolder folder;
    const std::filesystem::path path = folder.Path() / "hosts";
    folder.Write("hosts", "10.0.0.1 first.example\n");
    HostsFile hosts(path);
    EXPECT_EQ(hosts.Current(), (HostsTable{{"first.example", {0x0A000001}}}));
    // New bytes of the same size written into the same file, its time set back: the table read before stays.
    const auto time = std::filesystem::last_write_time(path);
    folder.Write("hosts", "10.0.0.9 first.example\n");
    std::filesystem::last_write_time(path, time);
    EXPECT_EQ(hosts.Current(), (HostsTable{{"first.example", {0x0A000001}}}));
}

} // namespace
} // namespace kestrelite
