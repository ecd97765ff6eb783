/*
 * Gives each Wine test a running program against the wine_session fixture. SetUp skips when Wine
 * cannot run for the bitness, points the temporary home's DISPLAY, WINEDEBUG and WINEPREFIX at the
 * session, writes a free proxy port into settings.pro and chooses the session prefix in wine.ini.
 * StartFake, Ask and Open drive the fake messenger over its standard input, and Await turns its
 * answer lines into fields. StartProgram builds the form and dialogs; SendProfile links a client
 * through the proxy to a server, which NextProfile and ExpectRelaying read.
 */
#include "WineProgramFixture.h"

#include <fstream>
#include <map>

#include <unistd.h>

namespace kestrelite::test {
namespace {

// A process's parent and command line, from /proc; nothing when it is gone.
struct ProcessEntry {
    pid_t parent = 0;
    std::string commandLine;
};

// Returns nothing when stat cannot be read, as when the process has exited, or when nothing
// follows the name. After the last ")", the text is a blank, one state letter and a blank, so the
// parent starts four characters on: in "42 (a) b) S 7 ...", the parent read is 7.
std::optional<ProcessEntry> ReadProcess(const std::filesystem::path& folder) {
    std::ifstream stat(folder / "stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return std::nullopt;
    }
    // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses, the last ")" ends it.
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 4 >= text.size()) {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.parent = static_cast<pid_t>(std::atol(text.c_str() + nameEnd + 4));
    std::ifstream commandLine(folder / "cmdline", std::ios::binary);
    // The '\xff' delimiter makes getline read the whole file, with its NUL separators kept, so a
    // search finds the helper's name in any argument.
    std::getline(commandLine, entry.commandLine, '\xff');
    return entry;
}

} // namespace

std::vector<pid_t> OwnWineHelpers() {
    std::map<pid_t, ProcessEntry> processes;
    std::error_code error;
    // With the error_code overload, failing to open /proc leaves the loop empty instead of
    // throwing.
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = item.path().filename().string();
        // Only all-digit entries are process folders; entries such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (auto entry = ReadProcess(item.path())) {
            processes[static_cast<pid_t>(std::stol(name))] = *entry;
        }
    }
    std::vector<pid_t> helpers;
    for (const auto& [pid, entry] : processes) {
        if (entry.commandLine.find("kestrelite-winehelper") == std::string::npos) {
            continue;
        }
        // Only this process's descendants: other programs on the machine may run helpers of their own.
        for (pid_t up = entry.parent; up > 1 && processes.count(up) != 0; up = processes[up].parent) {
            if (up == ::getpid()) {
                helpers.push_back(pid);
                break;
            }
        }
    }
    return helpers;
}

void WineProgramFixture::SetUp() {
    if (const std::string why = WhyWineCannotRun(GetParam()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string display = WineSessionFile("display");
    ASSERT_FALSE(display.empty()) << "The wine_session fixture did not start an X server";
    home_.Replace("DISPLAY", ":" + display);
    home_.Replace("WINEDEBUG", "-all");
    // The fake's prefix; the program takes the one wine.ini chooses.
    home_.Replace("WINEPREFIX", SessionPrefix());
    proxyPort_ = FreePort();
    // The port goes on the seventh CRLF line; every other line is "0" or empty.
    folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
    ChoosePrefix(SessionPrefix(), Messenger());
}

void WineProgramFixture::TearDown() {
    // The dialogs refer to the form, so they go first. The helper check runs before the fake ends,
    // so only the program's own end can have stopped the helper.
    dialogs_.reset();
    form_.reset();
    EXPECT_TRUE(OwnWineHelpers().empty()) << "the program's end ends its helper";
    fake_.reset();
}

void WineProgramFixture::ChoosePrefix(const std::filesystem::path& prefix, const std::string& messenger) const {
    ASSERT_TRUE(SaveWineChoices(folder_.Path(), WineChoices{prefix.string(), messenger}));
}

void WineProgramFixture::StartFake() {
    fake_ = std::make_unique<ChildProcess>(std::vector<std::string>{WineLoader(GetParam()), Messenger()});
    ASSERT_FALSE(Await(*fake_, "ready").empty());
}

std::string WineProgramFixture::Open(const std::string& label, const std::string& kind, const std::string& text) {
    const auto opened = Ask("open\t" + label + "\t" + kind + "\t" + text, "opened\t" + label + "\t[0-9]+");
    // A match has three fields ("opened", label, handle); Await returns an empty vector on a
    // timeout, which gives "none".
    return opened.size() == 3 ? opened[2] : "none";
}

std::vector<std::string> WineProgramFixture::Ask(const std::string& command, const std::string& answerPattern) {
    fake_->WriteLine(command);
    return Await(*fake_, answerPattern);
}

std::vector<std::string> WineProgramFixture::Await(ChildProcess& process, const std::string& pattern) {
    std::optional<std::string> line;
    WaitUntil(
        [&] {
            // WaitUntil asks once more at the end: a line taken stays taken.
            if (!line) {
                line = process.WaitForLine(pattern, std::chrono::milliseconds(10));
            }
            return line.has_value();
        },
        HangLimitMs);
    // On a timeout the failure shows the process's whole output, and the caller gets no fields.
    EXPECT_TRUE(line) << "no line matching \"" << pattern << "\" in:\n" << process.Output();
    return line ? Fields(*line) : std::vector<std::string>();
}

void WineProgramFixture::StartProgram(WineDriverTimes times) {
    form_ = std::make_unique<MainForm>(desktop_, services_.Services(), folder_.Path(),
                                       std::filesystem::path(KESTRELITE_PROGRAM_DIR));
    dialogs_ = std::make_unique<Dialogs>(*form_, desktop_);
    ConnectDialogs(*form_, *dialogs_);
    QObject::connect(form_.get(), &MainForm::Notice, form_.get(),
                     [this](const QString& text) { notices_.push_back(text.toStdString()); });
    const char* path = std::getenv("PATH");
    // An unset PATH is passed as an empty string.
    form_->UseWine("wine", path != nullptr ? path : "", times);
    form_->Start();
    ASSERT_EQ(form_->Listening(), 1);
}

void WineProgramFixture::SendProfile(const std::string& profile) {
    server_ = MessengerServer();
    ASSERT_NE(server_, nullptr);
    client_ = Socks4Connect(proxyPort_, server_->Address(), server_->Port());
    ASSERT_NE(client_, nullptr);
    // The server's accepted end, which NextProfile and ExpectRelaying read from.
    far_ = server_->Accept();
    ASSERT_NE(far_, nullptr);
    Write(*client_, Bytes(ProfileFrame(profile)));
}

std::string WineProgramFixture::NextProfile(int timeoutMs) {
    if (far_ == nullptr) {
        return "(no connection)";
    }
    const std::optional<Bytes> frame = ReadFrame(*far_, timeoutMs);
    // "(nothing)" means no frame in time; "(not a profile)" means a frame without a profile.
    return frame ? ProfileOf(*frame).value_or("(not a profile)") : "(nothing)";
}

void WineProgramFixture::ExpectRelaying() {
    ASSERT_NE(far_, nullptr);
    Write(*client_, Bytes(FlapFrame(5, 0x0101, "ping")));
    // The first six bytes of the relayed frame are its header, so only the payload is compared
    // with "ping". The raw "pong" then checks the server-to-client direction.
    const std::optional<Bytes> relayed = ReadFrame(*far_, HangLimitMs);
    ASSERT_TRUE(relayed.has_value());
    EXPECT_EQ(relayed->substr(6), "ping");
    far_->write("pong", 4);
    EXPECT_EQ(ReadExactly(*client_, 4, HangLimitMs), Bytes("pong", 4));
}

} // namespace kestrelite::test
