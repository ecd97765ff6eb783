/*
 * Checks how a program path becomes the Exec line of an autostart desktop entry and back again.
 * QuoteExecArgument wraps the path as one quoted argument, AutostartDesktopEntry builds the entry
 * around it, and AutostartCommand reads the command out of an entry's text. The last test writes
 * and removes the entry in a temporary home and reads the start-up value through GetRegString,
 * which answers from that entry file.
 */
#include "platform/registry/AutostartEntry.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

// The Exec line of a desktop entry, as written.
std::string ExecLine(const std::string& entry) {
    // Takes the text after the first "\nExec=" up to the next line break, so the search needs a
    // line before Exec in the entry.
    const std::size_t start = entry.find("\nExec=") + 6;
    return entry.substr(start, entry.find('\n', start) - start);
}

TEST(AutostartEntry, HostilePathsRoundTripAsOneQuotedArgument) {
    // Each path carries characters that a launcher, a shell or the entry format treats specially:
    // blanks, quotes, backslashes, dollar and backquote, percent field codes, tab and line break,
    // and blanks at both ends of a relative name.
    const char* programs[] = {
        "/usr/bin/kestrelite",
        "/home/a user/two  blanks/kestrelite",
        "/home/u/\"quoted\"/kestrelite",
        "/home/u/it's/kestrelite",
        "/home/u/back\\slash\\\\double/kestrelite",
        "/home/u/$HOME/${x}/kestrelite",
        "/home/u/`rm -rf ~`/kestrelite",
        "/home/u/100%/%f %u %%/kestrelite",
        "/home/u/tab\there/new\nline/kestrelite",
        "/home/u/semi;colon&amp|pipe>/kestrelite",
        " leading and trailing ",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string entry = AutostartDesktopEntry(program);
        const std::string exec = ExecLine(entry);
        // One argument: a quote at each end, no raw line break, no field code left for the launcher.
        ASSERT_GE(exec.size(), 2u);
        EXPECT_EQ(exec.front(), '"');
        EXPECT_EQ(exec.back(), '"');
        EXPECT_EQ(exec.find_first_of("\n\t\r"), std::string::npos);
        // The round trip must give back the exact bytes, so every escape written is undone on
        // reading.
        EXPECT_EQ(AutostartCommand(entry), program);
    }
}

TEST(AutostartEntry, QuotingFollowsBothEscapeLayers) {
    // Two layers apply in turn. Inside the quotes a backslash goes before each quote, backslash,
    // dollar and backquote. Then the entry's string escaping doubles every backslash and writes a
    // line break as \n, while percent is doubled instead. Trace for a quote: " becomes \" and then
    // \\".
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/a b", "\"/a b\""},         {"/a\"b", "\"/a\\\\\"b\""}, // quote: \" then the backslash doubled
        {"/a\\b", "\"/a\\\\\\\\b\""},                             // backslash: four of them
        {"/a$b", "\"/a\\\\$b\""},     {"/a`b", "\"/a\\\\`b\""},   {"/a%b", "\"/a%%b\""}, {"/a\nb", "\"/a\\nb\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(QuoteExecArgument(c.program), c.exec);
    }
}

TEST(AutostartEntry, CommandIsReadFromTheMainGroupOnly) {
    // Only an Exec key inside the [Desktop Entry] group counts, whether that group comes before or
    // after another. Blanks round the key and value and a CR before the line end are dropped. A
    // quoted argument is unquoted, and an unquoted command comes back as written. An empty value,
    // an unclosed quote, keys that merely look like Exec, and empty text all give nothing.
    const struct {
        const char* label;
        const char* entry;
        std::optional<std::string> command;
    } cases[] = {
        {"plain command with arguments", "[Desktop Entry]\nExec=/usr/bin/prog --flag\n", "/usr/bin/prog --flag"},
        {"blanks around the key and CR LF", "[Desktop Entry]\r\n Exec = \"/a b\" \r\n", "/a b"},
        {"Exec of another group", "[Desktop Action x]\nExec=/other\n[Desktop Entry]\nName=K\n", std::nullopt},
        {"Exec after another group", "[Desktop Entry]\nName=K\n[Desktop Action x]\nExec=/other\n", std::nullopt},
        {"no Exec", "[Desktop Entry]\nName=K\n", std::nullopt},
        {"empty Exec", "[Desktop Entry]\nExec=\n", std::nullopt},
        {"unclosed quote", "[Desktop Entry]\nExec=\"/a b\n", std::nullopt},
        {"similar key", "[Desktop Entry]\nTryExec=/x\nExecutable=/y\n", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AutostartCommand(c.entry), c.command);
    }
}

TEST(AutostartEntry, ProgramIsTheExecutableInItsFolder) {
    // The executable's name is appended to the folder as given, blanks included.
    EXPECT_EQ(AutostartProgram("/opt/kestrel ite"), "/opt/kestrel ite/kestrelite");
}

TEST(AutostartEntry, WritingReplacesTheEntryAndRemovingDeletesIt) {
    test::TemporaryHome home;
    const std::filesystem::path file = home.Root() / "config" / "autostart" / "kestrelite.desktop";
    const auto runValue = [] {
        return GetRegString(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            "Kestrelite");
    };

    // The second write replaces the first entry whole, so nothing of /old place remains in the
    // file or the start-up value.
    WriteAutostartEntry("/old place");
    WriteAutostartEntry("/opt/kestrel ite");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Desktop Entry]\n"
                                                                   "Type=Application\n"
                                                                   "Name=Kestrelite\n"
                                                                   "Icon=kestrelite\n"
                                                                   "Exec=\"/opt/kestrel ite/kestrelite\"\n"
                                                                   "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(runValue(), "/opt/kestrel ite/kestrelite");

    RemoveAutostartEntry();
    EXPECT_FALSE(std::filesystem::exists(file));
    // After removal the start-up value is gone too, since the entry file is where it is read from.
    EXPECT_FALSE(runValue().has_value());
    RemoveAutostartEntry(); // a missing entry changes nothing
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace kestrelite
