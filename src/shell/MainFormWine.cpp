// The main object's Wine helper: which one runs, in which prefix, and a new one when the user picks another prefix.

#include <variant>

#include "platform/wine/WineLaunch.h"
#include "platform/wine/WinePrefix.h"
#include "shell/MainForm.h"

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
    const std::string chosen = wineChoices_.Prefix;
    lock.unlock();
    const WineChoice choice =
        ChooseWineLaunch(executableFolder_, FindWinePrefix(chosen).value_or(""), wineProgram_, wineSearchPath_);
    if (const auto* launch = std::get_if<WineLaunch>(&choice)) {
        qCInfo(LogWine, "watching the messenger's windows in the Wine prefix %s", launch->prefix.c_str());
        wine_ = std::make_unique<WineDriver>(desktop_, *launch, wineTimes_);
        connect(wine_.get(), &WineDriver::Notice, this, &MainForm::Notice);
        wine_->Start();
    } else if (std::get<WineAbsence>(choice) == WineAbsence::NotBuilt) {
        qCWarning(LogWine, "the Wine features are not built: the messenger's windows are not watched");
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
    StartWine();
}

} // namespace kestrelite
