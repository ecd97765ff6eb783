/*
 * Checks that FindInWinePrefix turns a Windows path into a file under the prefix's dosdevices
 * links, matching each component without regard to case, and gives nothing whenever the path
 * cannot be followed. The first test builds a prefix with files on C, an absolute link for D and a
 * dangling link for G, then compares each result, taken relative to the prefix, with the expected
 * path. Expected results keep the dosdevices/<drive> spelling and the case found on disk, not the
 * case written. The second test links Z to the file-system root and rebuilds a real file's
 * absolute path in Windows form.
 */
#include "platform/wine/DosDevices.h"

#include <string>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"
#include "support/WinePrefixTree.h"

namespace kestrelite {
namespace {

TEST(DosDevicesTest, WindowsPathsFindTheirFilesWithoutRegardToCase) {
    test::TemporaryFolder folder;
    const test::WinePrefixTree prefix(folder.Path() / "prefix");
    prefix.WriteOnDriveC("Program Files/App/App.EXE", "MZ");
    // "Two" and "two" differ only in case, so a case-blind lookup of C:\two or C:\TWO has two
    // candidates: an exact match is preferred, otherwise "Two" wins because 'T' (0x54) sorts
    // before 't' (0x74).
    prefix.WriteOnDriveC("Two/lower.txt", "");
    prefix.WriteOnDriveC("two/lower.txt", "");
    folder.Write("elsewhere/Data/v.txt", "");
    // An absolute link, as Wine makes for z: (to /) or for a drive the user added.
    std::filesystem::create_symlink(folder.Path() / "elsewhere", prefix.Path() / "dosdevices" / "d:");
    // Nothing is ever written to "gone", so this link dangles and G: must resolve to nothing.
    std::filesystem::create_symlink(folder.Path() / "gone", prefix.Path() / "dosdevices" / "g:");

    // The ".." cases expect nothing even where following ".." on disk would reach a real folder,
    // such as drive_c beside dosdevices: a path may not climb above its drive's root.
    const struct {
        const char* label;
        std::string windowsPath;
        std::optional<std::string> found; // below the prefix
    } cases[] = {
        {"as written", "C:\\Program Files\\App\\App.EXE", "dosdevices/c:/Program Files/App/App.EXE"},
        {"another case, forward slashes", "c:/PROGRAM FILES/app/app.exe", "dosdevices/c:/Program Files/App/App.EXE"},
        {"dots and doubled separators", "C:\\Program Files\\.\\app\\..\\\\App\\app.exe",
         "dosdevices/c:/Program Files/App/App.EXE"},
        {"a folder", "C:\\program files\\", "dosdevices/c:/Program Files"},
        {"the drive itself", "C:", "dosdevices/c:"},
        {"the drive's root", "C:\\", "dosdevices/c:"},
        {"an absolute drive link", "D:\\DATA\\V.TXT", "dosdevices/d:/Data/v.txt"},
        {"the same name wins", "C:\\two\\LOWER.TXT", "dosdevices/c:/two/lower.txt"},
        {"else the first in byte order", "C:\\TWO\\lower.txt", "dosdevices/c:/Two/lower.txt"},
        {"a missing file", "C:\\Program Files\\App\\other.exe", std::nullopt},
        {"a missing folder", "C:\\Program Files\\Other\\App.EXE", std::nullopt},
        {"a missing drive", "E:\\App.EXE", std::nullopt},
        {"a drive whose link leads nowhere", "G:\\", std::nullopt},
        {"leaving the drive at once", "C:\\..\\drive_c\\Two", std::nullopt},
        {"leaving the drive later", "C:\\Program Files\\..\\..\\drive_c", std::nullopt},
        {"no drive", "Program Files\\App\\App.EXE", std::nullopt},
        {"a network path", "\\\\server\\share\\App.EXE", std::nullopt},
        {"a path relative to a drive", "C:Program Files", std::nullopt},
        {"no letter", "1:\\Program Files", std::nullopt},
        {"empty", "", std::nullopt},
        {"a zero byte in a name", std::string("C:\\Two\0\\lower.txt", 17), std::nullopt},
    };
    // ASSERT_EQ ends the whole test at the first case whose presence differs, so the value is
    // never read from an empty optional; SCOPED_TRACE names that case in the failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<std::filesystem::path> found = FindInWinePrefix(prefix.Path(), c.windowsPath);
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            // generic_string writes forward slashes, matching the table's spelling.
            EXPECT_EQ(found->lexically_relative(prefix.Path()).generic_string(), *c.found);
        }
    }
}

TEST(DosDevicesTest, TheRootDriveReachesTheWholeFileSystem) {
    test::TemporaryFolder folder;
    const test::WinePrefixTree prefix(folder.Path() / "prefix");
    const std::filesystem::path file = prefix.WriteOnDriveC("App/app.exe", "MZ");
    // A relative link target of "/" is how a drive reaching the whole file system looks.
    std::filesystem::create_symlink("/", prefix.Path() / "dosdevices" / "z:");
    std::string windowsPath = "Z:";
    // relative_path drops the leading "/", so a file at /tmp/f/prefix/drive_c/App/app.exe becomes
    // Z:\tmp\f\prefix\drive_c\App\app.exe.
    for (const auto& component : file.relative_path()) {
        windowsPath += "\\" + component.string();
    }
    const std::optional<std::filesystem::path> found = FindInWinePrefix(prefix.Path(), windowsPath);
    ASSERT_TRUE(found);
    // equivalent, not equality, because the result is spelled through the z: link rather than as
    // the file's own path.
    EXPECT_TRUE(std::filesystem::equivalent(*found, file));
    // ".." straight from Z's root is refused, even though that root is "/" itself.
    EXPECT_EQ(FindInWinePrefix(prefix.Path(), "Z:\\..\\etc"), std::nullopt);
}

} // namespace
} // namespace kestrelite
