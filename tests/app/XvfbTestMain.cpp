// Runs the tray tests inside a QApplication on the xcb platform, against an X server of their own (Xvfb) that
// ends with them. Without Xvfb the application runs offscreen and the tests that need X skip.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <gtest/gtest.h>

#include "XServer.h"

namespace kestrelite::test {

bool XServerRunning = false;

namespace {

// Starts Xvfb on a free display and returns its process id, or 0. The display number comes back through a pipe
// once the server accepts clients.
pid_t StartXvfb(std::string& display) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return 0;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        return 0;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return 0;
    }
    display = ":" + number;
    return pid;
}

bool ListingTestsOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests") {
            return true;
        }
    }
    return false;
}

} // namespace
} // namespace kestrelite::test

int main(int argc, char** argv) {
    using kestrelite::test::XServerRunning;
    pid_t xvfb = 0;
    std::string display;
    if (!kestrelite::test::ListingTestsOnly(argc, argv)) {
        xvfb = kestrelite::test::StartXvfb(display);
    }
    XServerRunning = xvfb != 0;
    if (XServerRunning) {
        qputenv("DISPLAY", display.c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 1;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (xvfb != 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return result;
}
