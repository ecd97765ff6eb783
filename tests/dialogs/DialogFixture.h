#pragma once

// A main object over a temporary program folder, with HOME and the XDG folders inside a temporary folder of
// the test, and the dialogs' owner with a colour picker that the test scripts. Every wait is bounded.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include "app/ConnectDialogs.h"
#include "dialogs/Dialogs.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/NativeServices.h"
#include "support/TemporaryHome.h"

namespace kestrelite::test {

/// Lets windows closed with WA_DeleteOnClose go.
inline void DropClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// A caption as the user reads it: without the "&" that marks its Alt shortcut ("&&" stays one "&").
inline QString Words(QString caption) {
    return caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// The whole file, or nullopt when it cannot be read.
inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() { std::filesystem::create_directories(Folder() / "quotes"); }

    ~DialogFixture() override {
        dialogs_.reset();
        DropClosedWindows();
        form_.reset();
    }

    std::filesystem::path Folder() const { return folder_.Path(); }
    std::filesystem::path Home() const { return home_.Root(); }

    /// Creates the main object (settings and counters read from the folder, as at start-up, and the quote
    /// list path set) and the dialogs' owner, wired as the program wires them.
    MainForm& Main() {
        if (!form_) {
            form_ = std::make_unique<MainForm>(desktop_, services_.Services(), Folder());
            form_->ReadProgramFiles();
            dialogs_ = std::make_unique<Dialogs>(
                *form_, desktop_, [this](QWidget*, std::int32_t initial, std::array<std::int32_t, 16>& custom) {
                    pickerInitial_ = initial;
                    return picker_(custom);
                });
            ConnectDialogs(*form_, *dialogs_);
        }
        return *form_;
    }

    /// The desktop of the main object and the HTML editors.
    Desktop& Windows() { return desktop_; }

    Dialogs& Owner() {
        Main();
        return *dialogs_;
    }

    /// The settings.pro text for the nine values given as lines.
    static std::string SettingsText(const std::string& port, const std::string& quoteList,
                                    const std::string& flags = "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n",
                                    const std::string& runAtStartup = "0") {
        return flags + port + "\r\n" + runAtStartup + "\r\n" + quoteList + "\r\n";
    }

    // The colour picker's script: takes the custom colours, returns the colour chosen or -1.
    std::function<std::int32_t(std::array<std::int32_t, 16>&)> picker_ = [](auto&) { return -1; };
    std::int32_t pickerInitial_ = -2;

private:
    TemporaryHome home_;
    TemporaryFolder folder_;
    Desktop desktop_;
    test::NativeServices services_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<Dialogs> dialogs_;
};

} // namespace kestrelite::test
