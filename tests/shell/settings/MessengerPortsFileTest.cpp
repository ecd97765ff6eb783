/*
 * Checks that the messenger ports file loads into a caller's port list and saves back. Load
 * replaces the list with the value of the last exact "Ports" key it finds, and leaves the list as
 * it was when the file is missing, empty or holds no such key. It also leaves the list as it was
 * when the value is not a list of ports from 1 to 65535, or the path cannot be read as a file, and
 * then it returns a LoadProblem with the reason. Save writes one "Ports=" line that Load reads
 * back.
 */
#include "shell/settings/MessengerPortsFile.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsPrinters.h"
#include "support/FileFixtures.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::ReadBytes;
using test::TemporaryFolder;
using Ports = std::vector<std::uint16_t>;

// Each case loads over this list, so a case that changes nothing shows these two ports and not an
// empty list.
const Ports EarlierPorts{5190, 6000};

TEST(MessengerPortsFileTest, LoadReadsThePortsAndSkipsTheRest) {
    const struct {
        const char* label;
        std::string text;
        Ports ports;
    } cases[] = {
        {"a list", "Ports=5190, 5191 5192\n", {5190, 5191, 5192}},
        {"CR LF, blanks around the key, no last line end", " Ports\t=5191\r", {5191}},
        {"an empty list", "Ports=\n", {}},
        {"the last of the key twice", "Ports=1\nPorts=2\n", {2}},
        {"other lines and keys skipped", "garbage\nports=1\nOther=2\n=3\n", EarlierPorts},
        {"an empty file", "", EarlierPorts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        folder.Write(MessengerPortsFileName, c.text);
        // Reset for every case, so one case's result cannot reach the next.
        Ports ports = EarlierPorts;
        EXPECT_EQ(LoadMessengerPorts(folder.Path(), ports), std::nullopt);
        EXPECT_EQ(ports, c.ports);
    }
}

TEST(MessengerPortsFileTest, AValueThatIsNoListOfPortsSaysWhyAndChangesNothing) {
    TemporaryFolder folder;
    // 70000 is above 65535, so the whole value is refused, even though 5190 alone would be a valid
    // port.
    folder.Write(MessengerPortsFileName, "Ports=5190, 70000\n");
    Ports ports = EarlierPorts;
    const std::optional<LoadProblem> problem = LoadMessengerPorts(folder.Path(), ports);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->reason, "\"5190, 70000\" is not a list of ports from 1 to 65535");
    EXPECT_EQ(ports, EarlierPorts);
}

TEST(MessengerPortsFileTest, AMissingFileIsNoFaultAndAnUnreadableOneSaysWhy) {
    TemporaryFolder folder;
    Ports ports = EarlierPorts;
    EXPECT_EQ(LoadMessengerPorts(folder.Path(), ports), std::nullopt);
    EXPECT_EQ(ports, EarlierPorts);

    // A folder in the file's place exists but cannot be read as a file, unlike the missing file
    // above. The same folder also makes the save below fail.
    std::filesystem::create_directory(folder.Path() / MessengerPortsFileName);
    EXPECT_TRUE(LoadMessengerPorts(folder.Path(), ports).has_value());
    EXPECT_EQ(ports, EarlierPorts);
    EXPECT_FALSE(SaveMessengerPorts(folder.Path(), {5191}));
}

TEST(MessengerPortsFileTest, SaveWritesOneLineThatLoadsBack) {
    TemporaryFolder folder;
    ASSERT_TRUE(SaveMessengerPorts(folder.Path(), {5190, 5191}));
    EXPECT_EQ(ReadBytes(folder.Path() / MessengerPortsFileName), "Ports=5190, 5191\n");
    Ports ports;
    EXPECT_EQ(LoadMessengerPorts(folder.Path(), ports), std::nullopt);
    EXPECT_EQ(ports, (Ports{5190, 5191}));
}

} // namespace
} // namespace kestrelite
