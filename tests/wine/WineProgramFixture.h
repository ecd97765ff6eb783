#pragma once

// The running program over the wine_session fixture: the main object in the test's process, as the build
// installs it (the executable's folder is the build's bin/, holding the helpers in bin/wine/win32 and win64),
// with the real `wine` and a temporary program folder whose wine.ini chooses the session's prefix and the fake
// messenger of the test's bitness (the parameter: "win32" or "win64"). That fake, run in the prefix, opens the
// windows; a client and a server on loopback see the profiles the proxy sends. Every wait keeps the event loop
// running and has a generous limit that only catches a hang.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTcpSocket>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "WineSession.h"
#include "app/ConnectDialogs.h"
#include "dialogs/Dialogs.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "shell/settings/WineFile.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/NativeServices.h"
#include "support/TemporaryHome.h"

#include <sys/types.h>

namespace kestrelite::test {

/// The Wine helpers that this process started, directly or through `wine`: their process ids.
std::vector<pid_t> OwnWineHelpers();

class WineProgramFixture : public ::testing::TestWithParam<std::string> {
protected:
    static constexpr int HangLimitMs = 30000;

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path SessionPrefix() const { return WineSessionDir + "/prefix"; }
    /// Writes the prefix and messenger choices into the program folder's wine.ini, as the options dialog does.
    void ChoosePrefix(const std::filesystem::path& prefix, const std::string& messenger) const;
    /// The fake messenger of the test's bitness.
    std::string Messenger() const { return FakeMessengerExe(GetParam()); }

    /// Starts the fake messenger in the session's prefix and waits for its "ready".
    void StartFake();
    /// Has the fake open a window; its handle in the prefix, or "none".
    std::string Open(const std::string& label, const std::string& kind, const std::string& text = "");
    /// Writes a command to the fake and waits for its answer: the answer's fields, or none.
    std::vector<std::string> Ask(const std::string& command, const std::string& answerPattern);
    /// Waits for a line of a process that matches; its fields, or none (with a failure).
    std::vector<std::string> Await(ChildProcess& process, const std::string& pattern);

    /// Makes the main object and its dialogs, as the program does, and starts it with the real `wine`.
    void StartProgram(WineDriverTimes times = {});

    /// Connects a client through the proxy to a messenger server and sends a profile with it.
    void SendProfile(const std::string& profile);
    /// The profile of the next frame the server gets (the client's own or one the proxy re-sent), "(nothing)"
    /// when none comes in time.
    std::string NextProfile(int timeoutMs = HangLimitMs);
    /// A frame goes from the client to the server and bytes come back: the proxy relays.
    void ExpectRelaying();

    TemporaryHome home_;
    TemporaryFolder folder_;
    std::uint16_t proxyPort_ = 0;
    std::unique_ptr<ChildProcess> fake_;
    Desktop desktop_;
    test::NativeServices services_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<Dialogs> dialogs_;
    std::vector<std::string> notices_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<QTcpSocket> client_;
    QTcpSocket* far_ = nullptr;
};

} // namespace kestrelite::test
