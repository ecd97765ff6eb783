#pragma once

// The options dialog (options): edits a working copy of the settings that Apply stores and saves, starts and
// stops listening, switches the start-up entry, adds and removes counters, and shows the About page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "core/Settings.h"
#include "dialogs/ColorBox.h"
#include "dialogs/ColorPicker.h"
#include "shell/ProgramControl.h"

namespace kestrelite {

class OptionsDialog : public QWidget {
    Q_OBJECT
public:
    /// Loads the dialog from the main object's settings, counters and listening state. "Run at Startup" shows
    /// whether the start-up entry exists; an existing one is written again with the current program path.
    /// pickColor is asked for the link colour. The program control must outlive the dialog, which deletes
    /// itself when closed.
    OptionsDialog(ProgramControl& program, ColorPicker pickColor, QWidget* parent = nullptr);

    /// The settings as the dialog's controls have them, not yet applied.
    const Settings& WorkingCopy() const { return working_; }
    /// The custom colours handed to the colour picker.
    const std::array<std::int32_t, 16>& CustomColors() const { return customColors_; }

    /// Stores the working copy (with the port box's text as Port; QuoteList stays as the quote editor left it)
    /// and saves it, and the Wine choices and the messenger ports when they changed; moves a running listener to a
    /// changed port; then reads the player's values and asks for a refresh, which so sees the new settings. A
    /// failed save is shown. A port box that is neither empty nor a whole number from 1 to 65535, a messenger ports
    /// box that is not a list of such numbers (see ParsePortList), a Wine prefix box that names no Wine prefix, or
    /// a messenger program box that names no file, keeps the value in use and is marked on the Main page with the
    /// reason; the rest is applied all the same. Empty Wine boxes mean "find it". A port that cannot be listened
    /// on leaves the listener where it was, and the Main page says why.
    void Apply();
    /// " Start " starts listening on the port box's text, and the caption becomes " Stop " only when the
    /// listener really started; otherwise the reason is shown. " Stop " stops listening.
    void StartOrStop();
    /// Adds a counter from the date and time boxes and "Count in Days Only", saves and reloads the counters.
    /// Input that does not pass the checks of ParseCounterInput is refused silently.
    void AddCounterFromInput();
    /// Removes the counter of the selected line of the counter list, saves and reloads the counters.
    void RemoveSelectedCounter();
    /// Asks the colour picker for the link colour.
    void ChooseColor();
    /// Opens a folder picker for the Wine prefix box, and a picker of .exe files for the messenger program box;
    /// the chosen path goes into the box. Neither waits.
    void BrowsePrefix();
    void BrowseMessengerProgram();
    /// Opens the program's web site in the browser; when no browser could be opened, says so on the page with
    /// the address to copy.
    void OpenSite();

signals:
    /// " Character List " was pressed.
    void SpecialCharactersRequested();
    /// " Edit Quotes " was pressed.
    void QuoteEditorRequested();
    /// " Profile... " was pressed.
    void ProfileRequested();

protected:
    /// Escape closes the dialog as Cancel does. Enter presses the button that has the focus, adds a counter in
    /// the counter's date and time boxes, and elsewhere applies.
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr const char* StartCaption = " &Start ";
    static constexpr const char* StopCaption = " &Stop ";

    /// "Run at Startup" acts on the start-up entry at once.
    void SwitchRunAtStartup(bool on);
    /// Shows the port listened on now when it is not the saved Port, which the next start uses.
    void ShowListeningPort();
    QWidget* BuildMainPage();
    QWidget* BuildWineFrame(QWidget* page);
    /// The port box's text when it is a port or empty; else the Port in use, and the box is marked with why.
    std::string AppliedPort();
    /// Moves a running listener to port when that is another port; when it cannot, the old one stays and the
    /// Main page says why.
    void MoveListener(const std::string& port);
    /// Makes each Wine box that names something usable (or nothing) the choice in use, and saves the choices
    /// when they changed; a box that names nothing usable keeps the old choice and is marked with why. Returns
    /// false when wine.ini could not be saved.
    bool ApplyWineChoices();
    /// Why the Wine prefix box, or the messenger program box, cannot be applied, in words for the user;
    /// nothing when it can.
    std::optional<QString> PrefixProblem() const;
    std::optional<QString> ProgramProblem() const;
    /// Shows the box's warning sign with reason as its tip, or hides it.
    static void Mark(QAction* mark, const std::optional<QString>& reason);
    /// The "Messenger ports" row of the Main page, its box filled from the program, and the label for its errors.
    QLayout* BuildMessengerPortsRow(QWidget* frame);
    /// Makes the messenger ports box's list the ports in use and saves them when they changed; a box that is not a
    /// list of ports keeps the ports in use, and the reason shows under it. Returns false when messenger.ini
    /// could not be saved.
    bool ApplyMessengerPorts();
    QWidget* BuildProfilePage();
    QWidget* BuildCounterPage();
    QWidget* BuildAboutPage();
    QCheckBox* SettingBox(const char* name, const char* caption, std::int16_t Settings::*field);
    void FillCounterList();
    void FitToContents();
    void ShowSaveResult(bool saved, const QString& what);

    ProgramControl& program_;
    ColorPicker pickColor_;
    Settings working_;
    std::array<std::int32_t, 16> customColors_{};
    QTabWidget* tabs_ = nullptr;
    QLineEdit* port_ = nullptr;
    QPushButton* onoff_ = nullptr;
    QLabel* listenError_ = nullptr;
    QLabel* listenPort_ = nullptr;
    QLabel* portError_ = nullptr;
    QAction* portMark_ = nullptr;
    QLineEdit* messengerPorts_ = nullptr;
    QLabel* messengerPortsError_ = nullptr;
    QCheckBox* ras_ = nullptr;
    QLineEdit* winePrefix_ = nullptr;
    QLineEdit* messengerProgram_ = nullptr;
    QAction* prefixMark_ = nullptr;
    QAction* programMark_ = nullptr;
    QLabel* wineError_ = nullptr;
    QCheckBox* rh_ = nullptr;
    QCheckBox* cl_ = nullptr;
    ColorBox* scolor_ = nullptr;
    QCheckBox* cp_ = nullptr;
    QCheckBox* ap_ = nullptr;
    QCheckBox* rid_ = nullptr;
    QListWidget* clist_ = nullptr;
    QLineEdit* cdates_ = nullptr;
    QLineEdit* ctimes_ = nullptr;
    QCheckBox* cd_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* siteError_ = nullptr;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
};

} // namespace kestrelite
