// The main object's Wine helper: which one runs, in which prefix, and a new one when the user picks another prefix
// or messenger. The helper runs only while the messenger runs; the regular icon tick looks for it, and for a prefix
// that appears after the program started.

#include <variant>

#include "platform/wine/HelperChoice.h"
#include "platform/wine/WineLaunch.h"
#include "platform/wine/WinePrefix.h"
#include "shell/MainForm.h"
#include "sources/MessengerVersion.h"

namespace kestrelite {

void MainForm::UseWine(std::string wineProgram, std::string searchPath, WineDriverTimes times) {
    wineProgram_ = std::move(wineProgram);
    wineSearchPath_ = std::move(searchPath);
    wineTimes_ = times;
}

void MainForm::StartWine() {
    started_ = true;
    if (wineProgram_.empty()) {
        return;
    }
    std::unique_lock lock(wineChoicesMutex_);
    const WineChoices choices = wineChoices_;
    lock.unlock();
    const WineChoice choice =
        ChooseWineLaunch(executableFolder_, FindWinePrefix(choices.Prefix).value_or(""), wineProgram_, wineSearchPath_);
    if (const auto* helpers = std::get_if<WineHelpers>(&choice)) {
        qCInfo(LogWine, "watching for the messenger in the Wine prefix %s", helpers->prefix.c_str());
        wine_ = std::make_unique<WineDriver>(
            desktop_, MessengerHelperChoice(*helpers, [choices] { return GetMessengerPath(choices); }), wineTimes_);
        connect(wine_.get(), &WineDriver::Notice, this, &MainForm::Notice);
        wine_->Start();
        return;
    }
    // Said once: the same is found again at every tick until a prefix appears.
    const WineAbsence absence = std::get<WineAbsence>(choice);
    if (wineAbsence_ == absence) {
        return;
    }
    wineAbsence_ = absence;
    if (absence == WineAbsence::NotBuilt) {
        qCWarning(LogWine, "the Wine features are not built: the messenger's windows are not watched");
    } else if (absence == WineAbsence::NoWine) {
        qCWarning(LogWine, "wine is not installed (no %s): the messenger's windows are not watched",
                  wineProgram_.c_str());
    }
}

void MainForm::LookAtWine() {
    if (wine_) {
        wine_->Look();
    } else if (started_) {
        StartWine();
    }
}

void MainForm::RestartWine() {
    if (!started_) {
        return;
    }
    if (wine_) {
        wine_->Stop();
        wine_.reset();
    }
    wineAbsence_.reset();
    StartWine();
}

} // namespace kestrelite
