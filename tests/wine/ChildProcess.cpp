/*
 * Runs a program through posix_spawnp with its standard input and output on pipes, and splits what
 * it writes into complete lines, each with a taken flag. WaitForLine reads more through ReadSome
 * only when no untaken line already read matches, while HasLine, LinesMatching and Output look
 * only at what was read so far. WaitForExit polls waitpid and keeps the result in status_, which
 * Kill and the destructor check so the child is reaped at most once. The destructor closes the
 * input first, so a program that reads until the end of its input can end by itself before any
 * kill.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child is given the test's own environment, so variables set with setenv before the start
// (WINEPREFIX, DISPLAY) reach it.
extern char** environ;

namespace kestrelite::test {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these pipe ends out of other children; the dup2 actions give the child
    // plain copies on 0 and 1, and those copies stay open across the exec.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawnp looks argv[0] up in PATH and returns an error number instead of setting errno.
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Both child ends are closed above, so the parent reads end of file once the child closes its
    // output.
    input_ = toChild[1];
    output_ = fromChild[0];
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    // A program that ends early must not kill the test with SIGPIPE on the next write.
    std::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    CloseInput();
    // WaitForExit gives nothing both on timeout and on a death by signal, but only the death by
    // signal leaves status_ set, so only a program still running is killed.
    if (pid_ > 0 && !WaitForExit(std::chrono::seconds(5))) {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

void ChildProcess::WriteLine(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    std::string_view rest = bytes;
    // Loops over partial writes and retries EINTR; any other failure drops the rest of the line,
    // and with SIGPIPE ignored a write to a program that has ended fails instead of raising a
    // signal.
    while (!rest.empty() && input_ >= 0) {
        const ssize_t written = ::write(input_, rest.data(), rest.size());
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ChildProcess::CloseInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void ChildProcess::Kill() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Recording -1 makes WaitForExit give nothing and keeps the destructor from killing the
        // program a second time.
        status_ = -1;
    }
}

bool ChildProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (output_ < 0) {
        return false;
    }
    // The time left is rounded down to milliseconds and clamped at zero, so a deadline already
    // past polls without waiting.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    // A poll timeout or poll error counts as not yet at the end; the caller checks the deadline
    // again.
    if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    // Zero bytes (the program closed its output) or a read error ends the output for good: every
    // later call returns false at once.
    if (got <= 0) {
        ::close(output_);
        output_ = -1;
        return false;
    }
    partial_.append(buffer, static_cast<std::size_t>(got));
    // A line may come in pieces: "a\nb" gives the line "a" and keeps "b", then "c\n" gives the
    // line "bc".
    for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
        lines_.push_back(partial_.substr(0, end));
        // taken_ stays the same length as lines_, one flag per line at the same index.
        taken_.push_back(false);
        partial_.erase(0, end + 1);
    }
    return true;
}

bool ChildProcess::HasLine(const std::string& pattern) const {
    // regex_match must cover the whole line, so the pattern "ok\t1" does not match "ok\t11".
    const std::regex wanted(pattern);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!taken_[i] && std::regex_match(lines_[i], wanted)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& pattern, std::chrono::milliseconds limit) {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // checked survives each read, so lines already scanned are not matched again after new output
    // comes in.
    for (std::size_t checked = 0;;) {
        for (; checked < lines_.size(); ++checked) {
            if (!taken_[checked] && std::regex_match(lines_[checked], wanted)) {
                taken_[checked] = true;
                return lines_[checked];
            }
        }
        // The deadline is checked only after the buffered lines were scanned, so a zero limit
        // still finds a line already read; the end of the output ends the wait early.
        if (std::chrono::steady_clock::now() >= deadline || !ReadSome(deadline)) {
            return std::nullopt;
        }
    }
}

std::vector<std::string> ChildProcess::LinesMatching(const std::string& pattern) const {
    const std::regex wanted(pattern);
    std::vector<std::string> matching;
    // Taken lines count too, unlike in HasLine and WaitForLine.
    for (const std::string& line : lines_) {
        if (std::regex_match(line, wanted)) {
            matching.push_back(line);
        }
    }
    return matching;
}

std::string ChildProcess::Output() const {
    std::string all;
    for (const std::string& line : lines_) {
        all += line + "\n";
    }
    // A last line without its LF is included as it stands.
    return all + partial_;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Checks every 20 ms without blocking; once status_ is set the loop is skipped, so a later
    // call gives the stored status again.
    while (!status_ && pid_ > 0) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // A program that ended by a signal is stored as -1 and reported as nothing.
            if (WIFEXITED(status)) {
                status_ = WEXITSTATUS(status);
            } else {
                status_ = -1;
            }
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status_ && *status_ < 0) {
        return std::nullopt;
    }
    return status_;
}

} // namespace kestrelite::test
