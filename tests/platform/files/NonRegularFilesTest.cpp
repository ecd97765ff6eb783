/*
 * Checks that ReadWholeFile and OpenRegularFile refuse anything that is not a regular file, each
 * with its own status and a reason in words, and that they do so without blocking on a named pipe
 * or opening it. Helpers from the test support folder make a temporary folder, a named pipe and
 * file contents, and SocketFile adds a listening socket. Refusals of oversized and unpermitted
 * files are checked too. A regular file, reached directly or through a link, must open with a
 * valid descriptor and its size.
 */
#include "platform/files/RegularFile.h"
#include "platform/files/WholeFile.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/FileFixtures.h"
#include "support/HangGuard.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::FifoHangGuard;
using test::MakeFifo;
using test::TemporaryFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

// A listening Unix socket at a path, as another program may leave one where a file was.
class SocketFile {
public:
    // Binds and listens in the constructor. Bound reports whether the socket, bind and listen all
    // succeeded, so the test can stop before checking a socket that was never made.
    explicit SocketFile(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than sun_path holds, so the zero-initialised last byte ends
        // the path.
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        // The && chain stops at the first failure, so bind is never called on a descriptor that
        // failed to open.
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 1) == 0;
    }
    ~SocketFile() { ::close(fd_); }
    bool Bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(NonRegularFiles, ANamedPipeIsUnreadableAtOnceAndSaysSo) {
    TemporaryFolder folder;
    const fs::path fifo = folder.Path() / "settings.pro";
    MakeFifo(fifo);
    FileRead read;
    {
        FifoHangGuard guard(fifo);
        // Opening a named pipe for reading blocks until a writer appears, so the type must be told
        // before any open. The guard reports whether this call stalled.
        read = ReadWholeFile(fifo, 1024);
        EXPECT_FALSE(guard.Fired()) << "the read waited for a writer";
    }
    EXPECT_EQ(read.status, FileRead::Status::Unreadable);
    EXPECT_EQ(read.reason, "it is a named pipe (FIFO), not a file");
    EXPECT_EQ(read.content, "");
}

// Opening a named pipe for reading would release a writer that waits for a reader (as opening some devices has
// effects of its own): the type is looked at first, and nothing but a regular file is opened.
TEST(NonRegularFiles, ANamedPipeIsNeverOpenedSoAWaitingWriterKeepsWaiting) {
    TemporaryFolder folder;
    const fs::path fifo = folder.Path() / "song.mp3";
    MakeFifo(fifo);
    // Set once the writer's open returns, which happens only after some reader opens the pipe.
    std::atomic<bool> writerOpened{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // waits for a reader
        writerOpened = true;
        if (fd >= 0) {
            ::close(fd);
        }
    });
    // Let the writer reach its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const OpenedFile opened = OpenRegularFile(fifo);
    EXPECT_EQ(opened.status, OpenedFile::Status::Unreadable);
    EXPECT_EQ(opened.reason, "it is a named pipe (FIFO), not a file");
    // Gives the writer time to get through its open in case OpenRegularFile had opened the pipe.
    // The flag must still be false afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(writerOpened) << "the named pipe was opened for reading";
    // Release the writer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(reader);
}

TEST(NonRegularFiles, EachKindOfNonFileIsUnreadableWithItsReason) {
    TemporaryFolder folder;
    const fs::path socket = folder.Path() / "socket";
    SocketFile listening(socket);
    ASSERT_TRUE(listening.Bound());
    fs::create_directory(folder.Path() / "folder");
    // These links show that both calls follow a link and judge what it leads to: /dev/null as a
    // device and the folder as a folder.
    fs::create_symlink("/dev/null", folder.Path() / "device");
    fs::create_symlink("folder", folder.Path() / "link to folder");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"socket", "it is a socket, not a file"},
        {"folder", "it is a folder, not a file"},
        {"device", "it is a device, not a file"},
        {"link to folder", "it is a folder, not a file"},
    };
    // Each kind goes through both calls. The read must say why it refused, and the open must give
    // no valid descriptor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRead read = ReadWholeFile(folder.Path() / c.name, 1024);
        EXPECT_EQ(read.status, FileRead::Status::Unreadable);
        EXPECT_EQ(read.reason, c.reason);
        const OpenedFile opened = OpenRegularFile(folder.Path() / c.name);
        EXPECT_EQ(opened.status, OpenedFile::Status::Unreadable);
        EXPECT_FALSE(opened.fd.Valid());
    }
}

TEST(NonRegularFiles, MissingFileAndDanglingLinkAreToldApart) {
    TemporaryFolder folder;
    // The link is made while nothing named gone.pro exists, so it dangles from the start.
    fs::create_symlink("gone.pro", folder.Path() / "settings.pro");

    const FileRead missing = ReadWholeFile(folder.Path() / "counter.pro", 1024);
    EXPECT_EQ(missing.status, FileRead::Status::Missing);
    EXPECT_EQ(missing.reason, "there is no such file");

    // A dangling link is told apart from a missing file, and its reason quotes the link's text as
    // stored, not a resolved path.
    const FileRead dangling = ReadWholeFile(folder.Path() / "settings.pro", 1024);
    EXPECT_EQ(dangling.status, FileRead::Status::DanglingLink);
    EXPECT_EQ(dangling.reason, "it is a symbolic link to \"gone.pro\", which does not exist");
}

TEST(NonRegularFiles, AnOversizedFileIsUnreadableWithTheLimitInWords) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "settings.pro";
    // One byte over 1 MiB, so the file exceeds every limit below.
    WriteBytes(file, std::string(1024 * 1024 + 1, 'x'));
    // The expected reasons write 1048576 as 1 MiB and 65536 as 64 KiB. 1000 is no whole number of
    // KiB, so it is written as plain bytes.
    const struct {
        std::size_t limit;
        const char* reason;
    } cases[] = {
        {1024 * 1024, "it is larger than 1 MiB"},
        {64 * 1024, "it is larger than 64 KiB"},
        {1000, "it is larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const FileRead read = ReadWholeFile(file, c.limit);
        EXPECT_EQ(read.status, FileRead::Status::Unreadable);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(read.content, "");
    }
}

TEST(NonRegularFiles, AFileWithoutReadPermissionIsUnreadableWithTheSystemsReason) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "settings.pro";
    WriteBytes(file, "1\r\n");
    fs::permissions(file, fs::perms::none);
    // A user who can read past permissions, such as root, would get the bytes, so the test skips
    // there rather than fail.
    if (::access(file.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads files without permission";
    }
    const FileRead read = ReadWholeFile(file, 1024);
    EXPECT_EQ(read.status, FileRead::Status::Unreadable);
    // The expected reason is the system's own error text for EACCES.
    EXPECT_EQ(read.reason, "Permission denied");
}

TEST(NonRegularFiles, ARegularFileOpensWithItsSize) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "data.pro";
    WriteBytes(file, "12345");
    // The link text is relative to the link's folder. Through it the same file must open with the
    // same size.
    fs::create_symlink("data.pro", folder.Path() / "link");
    for (const char* name : {"data.pro", "link"}) {
        SCOPED_TRACE(name);
        const OpenedFile opened = OpenRegularFile(folder.Path() / name);
        EXPECT_EQ(opened.status, OpenedFile::Status::Opened);
        EXPECT_TRUE(opened.fd.Valid());
        // Five bytes were written, so five are reported.
        EXPECT_EQ(opened.size, 5);
        EXPECT_EQ(opened.reason, "");
    }
}

} // namespace
} // namespace kestrelite
