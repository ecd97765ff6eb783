#pragma once

// A program started with pipes on its standard input and output, read as lines, for the Wine tests. Every
// wait has a limit, and the destructor kills what did not end, so a stuck Wine program fails a test instead of
// hanging it.

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kestrelite::test {

class ChildProcess {
public:
    /// Starts the program (looked up in PATH) with these arguments; its standard error stays the test's.
    /// Throws std::runtime_error when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    /// Closes the program's input, gives it a few seconds to end, then kills it.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Writes one line and its LF to the program's input.
    void WriteLine(std::string_view line);
    void CloseInput();
    /// Kills the program at once (SIGKILL) and waits for its end.
    void Kill();

    /// The first line not taken yet that matches the whole pattern, waiting for more output up to the limit;
    /// the line is taken. Nothing when none came in time.
    std::optional<std::string> WaitForLine(const std::string& pattern,
                                           std::chrono::milliseconds limit = std::chrono::seconds(20));
    /// Whether some line not taken yet matches, without waiting.
    bool HasLine(const std::string& pattern) const;
    /// Every line so far that matches the whole pattern, taken or not, in the order they came.
    std::vector<std::string> LinesMatching(const std::string& pattern) const;
    /// Everything the program wrote so far, for a failure's message.
    std::string Output() const;

    /// The exit status once the program ended; nothing when it did not end in time (or died of a signal).
    std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    /// Reads what is there, waiting at most until the deadline; false at the end of the output.
    bool ReadSome(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    std::vector<bool> taken_;
    std::optional<int> status_;
};

} // namespace kestrelite::test
