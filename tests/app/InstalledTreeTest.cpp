// The installed tree, as `cmake --install` lays it out under a temporary prefix: the executable alone in bin,
// the menu entry, the icon at every hicolor size, the defaults in share/kestrelite, the manual page and the
// package's documents; and the installed program, which answers --version and on its first start sets up its
// folder in the user's configuration home.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/FileFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::NamesIn;
using test::ReadBytes;
using test::TemporaryFolder;
using test::TemporaryHome;
namespace fs = std::filesystem;

// Width and height from a PNG's header chunk; zero when the file is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& file) {
    const std::string bytes = ReadBytes(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    const auto number = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        }
        return value;
    };
    return {number(16), number(20)};
}

// Whether a file is gzip data made as `gzip -n` makes it: no file name and no time stamp in its header, so that
// the same input always gives the same bytes (Debian's policy for manual pages and changelogs).
bool IsGzipWithoutNameOrTime(const fs::path& file) {
    const std::string bytes = ReadBytes(file);
    // bytes 0-1: magic 1F 8B; byte 3: flags (0x08: a file name follows); bytes 4-7: modification time
    return bytes.size() >= 18 && bytes.compare(0, 2, "\x1f\x8b") == 0 && (bytes[3] & 0x08) == 0 &&
           bytes.compare(4, 4, std::string(4, '\0')) == 0;
}

// The words that start with "--" in a text, without the dashes.
std::set<std::string> LongOptionsIn(const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--([a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        options.insert((*it)[1]);
    }
    return options;
}

// The logging categories the sources declare: the names in Q_LOGGING_CATEGORY(..., "kestrelite.name", ...).
std::set<std::string> LogCategoriesInSources() {
    std::set<std::string> categories;
    const std::regex declaration("Q_LOGGING_CATEGORY\\([^,]*, \"(kestrelite\\.[a-z]+)\"");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KESTRELITE_SOURCE_DIR) / "src")) {
        if (entry.path().extension() != ".cpp") {
            continue;
        }
        const std::string text = ReadBytes(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator();
             ++it) {
            categories.insert((*it)[1]);
        }
    }
    return categories;
}

class InstalledTreeTest : public ::testing::Test {
protected:
    InstalledTreeTest() { home_.Replace("XDG_RUNTIME_DIR", runtime_.Path()); }

    void SetUp() override {
        QProcess install;
        install.start(KESTRELITE_CMAKE,
                      {"--install", KESTRELITE_BUILD_DIR, "--prefix", QString::fromStdString(prefix_.Path().string())});
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    }

    ~InstalledTreeTest() override {
        program_.terminate();
        program_.waitForFinished(10000);
    }

    fs::path Prefix(const char* below) const { return prefix_.Path() / below; }
    QString Program() const { return QString::fromStdString(Prefix("bin/kestrelite").string()); }

    TemporaryFolder runtime_;
    TemporaryHome home_;
    TemporaryFolder prefix_;
    QProcess program_;
};

TEST_F(InstalledTreeTest, TheExecutableMenuEntryIconsAndDefaultsAreInPlace) {
    EXPECT_EQ(NamesIn(Prefix("bin")), std::set<std::string>{"kestrelite"});
    const std::string entry = ReadBytes(Prefix("share/applications/kestrelite.desktop"));
    EXPECT_NE(entry.find("\nExec=kestrelite\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=kestrelite\n"), std::string::npos) << entry;
    for (const std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        SCOPED_TRACE(size);
        const fs::path icon =
            Prefix("share/icons/hicolor") / (std::to_string(size) + "x" + std::to_string(size)) / "apps/kestrelite.png";
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size));
    }
    EXPECT_EQ(ReadBytes(Prefix("share/kestrelite/settings.pro")),
              "0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n1080\r\n0\r\nSample.txt\r\n");
    EXPECT_TRUE(fs::is_regular_file(Prefix("share/kestrelite/quotes/Sample.txt")));
}

TEST_F(InstalledTreeTest, TheManualPageAndThePackageDocumentsAreInPlace) {
    EXPECT_TRUE(IsGzipWithoutNameOrTime(Prefix("share/man/man1/kestrelite.1.gz")));
    EXPECT_TRUE(IsGzipWithoutNameOrTime(Prefix("share/doc/kestrelite/changelog.gz")));
    EXPECT_EQ(ReadBytes(Prefix("share/doc/kestrelite/copyright"))
                  .rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
              0u);
    // Software centres find the menu entry through the metadata's launchable: it names the installed entry.
    const std::string metadata = ReadBytes(Prefix("share/metainfo/io.github.kestrelite.metainfo.xml"));
    const std::smatch launchable = [&metadata] {
        std::smatch match;
        std::regex_search(metadata, match, std::regex("<launchable type=\"desktop-id\">([^<]+)</launchable>"));
        return match;
    }();
    ASSERT_FALSE(launchable.empty()) << metadata;
    EXPECT_TRUE(fs::is_regular_file(Prefix("share/applications") / launchable[1].str()));
}

TEST_F(InstalledTreeTest, TheManualPageDescribesEveryOptionOfTheHelpAndEveryLogCategory) {
    QProcess unpack;
    unpack.start("gzip", {"-dc", QString::fromStdString(Prefix("share/man/man1/kestrelite.1.gz").string())});
    ASSERT_TRUE(unpack.waitForFinished(15000));
    // troff writes a dash in an option as "\-".
    const std::string page =
        std::regex_replace(unpack.readAllStandardOutput().toStdString(), std::regex(R"(\\-)"), "-");
    program_.start(Program(), {"--help"});
    ASSERT_TRUE(program_.waitForFinished(15000));
    const std::set<std::string> options = LongOptionsIn(program_.readAllStandardOutput().toStdString());
    ASSERT_EQ(options.count("help"), 1u) << "the help was not read";
    for (const std::string& option : options) {
        EXPECT_NE(page.find("--" + option), std::string::npos) << option;
    }
    const std::set<std::string> categories = LogCategoriesInSources();
    ASSERT_EQ(categories.count("kestrelite.proxy"), 1u) << "the sources were not read";
    for (const std::string& category : categories) {
        EXPECT_NE(page.find(".B " + category + "\n"), std::string::npos) << category;
    }
}

TEST_F(InstalledTreeTest, TheInstalledProgramAnswersItsVersion) {
    program_.start(Program(), {"--version"});
    ASSERT_TRUE(program_.waitForFinished(15000));
    EXPECT_EQ(program_.exitCode(), 0);
    EXPECT_EQ(program_.readAllStandardOutput().toStdString(), "Kestrelite 8.0\n");
    EXPECT_FALSE(fs::exists(home_.Root() / "config" / "kestrelite"));
}

TEST_F(InstalledTreeTest, AFirstStartSetsUpTheFolderInTheConfigurationHomeAndNothingBesideTheExecutable) {
    const fs::path folder = home_.Root() / "config" / "kestrelite";
    program_.start(Program(), {});
    ASSERT_TRUE(program_.waitForStarted(5000));
    // Only a hang is caught here: the program writes its folder within moments of starting.
    for (int i = 0; i < 600 && !fs::exists(folder / "settings.pro"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ReadBytes(folder / "settings.pro"), "0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n1080\r\n0\r\nSample.txt\r\n");
    EXPECT_EQ(ReadBytes(folder / "quotes" / "Sample.txt"), ReadBytes(Prefix("share/kestrelite/quotes/Sample.txt")));
    EXPECT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
    program_.terminate();
    ASSERT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(NamesIn(Prefix("bin")), std::set<std::string>{"kestrelite"});
}

} // namespace
} // namespace kestrelite
