// Which helper runs: the messenger's process found in /proc (a fixture tree, and a real process), the prefix,
// and the messenger executable's bitness.

#include "platform/wine/HelperChoice.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/wine/WineProcesses.h"
#include "support/PeBuilder.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::TemporaryFolder;

// A line of /proc/PID/maps for a mapped file.
std::string MapsLine(const std::string& file) {
    // Address range, permissions, offset, device and inode are fixed; only the mapped path changes
    // between lines.
    return "7f0000400000-7f0000401000 r--p 00000000 fe:00 9954459                    " + file + "\n";
}

// A fixture process counts only when its comm equals the file name cut to 15 bytes, whatever the
// case, and one of its maps lines names exactly the file's path.
TEST(WineProcessesTest, AProcessRunsTheProgramWhenItHasItsNameAndMapsItsFile) {
    TemporaryFolder folder;
    const std::string messenger = folder.Write("Programs/Messenger Client.exe", "MZ");
    const std::string other = folder.Write("Programs/other/Messenger Client.exe", "MZ");
    struct Case {
        std::string name;
        std::string comm;
        std::string maps;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"its name cut to 15 bytes, its file mapped", "Messenger Clien\n", MapsLine(messenger), true},
        {"the name in other letters' case", "MESSENGER CLIEN\n", MapsLine(messenger), true},
        {"the name without its file", "Messenger Clien\n", MapsLine("/usr/lib/wine/wine"), false},
        {"a file of the same name elsewhere", "Messenger Clien\n", MapsLine(other), false},
        {"a path that only ends like the file", "Messenger Clien\n", MapsLine("/x" + messenger), false},
        {"the file under another name", "wine\n", MapsLine(messenger), false},
        {"no such process", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh /proc tree for each case, so no case sees another's process.
        TemporaryFolder proc;
        if (!c.comm.empty()) {
            proc.Write("4242/comm", c.comm);
            // A libc line comes first, so the file must be looked for past the first maps line.
            proc.Write("4242/maps", MapsLine("/usr/lib/x86_64-linux-gnu/libc.so.6") + c.maps);
        }
        // The "self" entry always looks like the messenger, yet "no such process" expects false,
        // so the entry for the reading process itself is not counted.
        proc.Write("self/comm", "Messenger Clien\n");
        proc.Write("self/maps", MapsLine(messenger));
        EXPECT_EQ(WineProgramRuns(messenger, proc.Path()), c.runs);
    }
}

TEST(WineProcessesTest, ARealProcessIsFoundByItsLongNameWhileItRuns) {
    TemporaryFolder folder;
    const std::filesystem::path program = folder.Path() / "A Long Messenger Name.exe";
    // A long name with spaces: the kernel keeps only its first 15 bytes in comm.
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool found = false;
    // Polls for up to about 2 s (200 × 10 ms), since the child may not have exec'd yet.
    for (int tries = 0; tries < 200 && !found; ++tries) {
        found = WineProgramRuns(program);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(found);
    // Same first 15 bytes of name, but no process maps this file.
    EXPECT_FALSE(WineProgramRuns(folder.Write("A Long Messenger Name.exe.bak", "")));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(WineProgramRuns(program));
}

class HelperChoiceTest : public ::testing::Test {
protected:
    HelperChoiceTest() {
        // Both registry files hold only the header; removing system.reg later is enough to make
        // the prefix count as absent.
        folder_.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
        folder_.Write("prefix/user.reg", "WINE REGISTRY Version 2\n");
        helpers_.prefix = folder_.Path() / "prefix";
        helpers_.win32 = WineLaunch{"wine", helpers_.prefix, "h32.exe", WineBitness::Win32};
        helpers_.win64 = WineLaunch{"wine64", helpers_.prefix, "h64.exe", WineBitness::Win64};
    }

    // The messenger runs: a process in the fixture's /proc has its name and maps its file.
    void Runs(const std::string& messenger) const {
        // Written as the kernel would, with a newline; always process 77, so a later call replaces
        // the earlier messenger.
        proc_.Write("77/comm", std::filesystem::path(messenger).filename().string().substr(0, 15) + "\n");
        proc_.Write("77/maps", MapsLine(messenger));
    }

    // What the choice gives, in words.
    std::string Next(MessengerHelperChoice& choice) const {
        // Calling the choice yields either a launch, rendered as "run WINE HELPER", or a wait,
        // rendered by its reason.
        const HelperNext next = choice();
        if (const auto* launch = std::get_if<WineLaunch>(&next)) {
            return "run " + launch->wine + " " + launch->helper.string();
        }
        switch (std::get<WineWait>(next).reason) {
        case WineWaitReason::NoPrefix:
            return "no prefix";
        case WineWaitReason::NoMessenger:
            return "no messenger";
        case WineWaitReason::NotBuilt:
            return "not built";
        }
        // Reached only for a reason value outside the enum.
        return "?";
    }

    TemporaryFolder folder_;
    TemporaryFolder proc_;
    WineHelpers helpers_;
};

TEST_F(HelperChoiceTest, TheHelperOfTheMessengersBitnessRunsWhileTheMessengerRunsInAPrefixThatIsThere) {
    const std::string messenger32 = folder_.Write("prefix/drive_c/im/im32.exe", test::PeFile(""));
    const std::string messenger64 = folder_.Write("prefix/drive_c/im/im64.exe", test::PeFile("", {.pe32plus = true}));
    const std::string notPe = folder_.Write("prefix/drive_c/im/plain.exe", "#!/bin/sh\n");
    std::string messenger;
    int asked = 0;
    MessengerHelperChoice choice(
        helpers_, [&] { return ++asked, messenger; }, proc_.Path());

    EXPECT_EQ(Next(choice), "no messenger") << "none known";
    messenger = messenger32;
    // The path is asked for again only after user.reg changes: asked is 1 here and 2 after the
    // rewrite below.
    EXPECT_EQ(Next(choice), "no messenger") << "the registry did not change: the path is not asked again";
    folder_.Write("prefix/user.reg", "WINE REGISTRY Version 2\n\n[Software]\n");
    EXPECT_EQ(Next(choice), "no messenger") << "known, not running";
    Runs(messenger32);
    EXPECT_EQ(Next(choice), "run wine h32.exe");
    EXPECT_EQ(asked, 2);

    MessengerHelperChoice chosen64(
        helpers_, [&] { return messenger64; }, proc_.Path());
    Runs(messenger64);
    EXPECT_EQ(Next(chosen64), "run wine64 h64.exe");
    // Without a 64-bit helper, a 64-bit messenger waits as "not built" instead of falling back to
    // the 32-bit helper.
    helpers_.win64.reset();
    MessengerHelperChoice without64(
        helpers_, [&] { return messenger64; }, proc_.Path());
    EXPECT_EQ(Next(without64), "not built");
    MessengerHelperChoice unknownKind(
        helpers_, [&] { return notPe; }, proc_.Path());
    Runs(notPe);
    EXPECT_EQ(Next(unknownKind), "run wine h32.exe") << "a file that does not say is taken for 32-bit";

    std::filesystem::remove(folder_.Path() / "prefix/system.reg");
    EXPECT_EQ(Next(unknownKind), "no prefix");
}

} // namespace
} // namespace kestrelite
