// The options dialog against a real main object: loading, Apply and Cancel, Start and Stop on a real
// listener, the start-up entry, the colour box, the counters and the About page.

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QUrl>

#include "OptionsFixture.h"
#include "core/LiveValues.h"
#include "platform/registry/AutostartEntry.h"
#include "platform/registry/Registry.h"
#include "profile/Addresses.h"

namespace kestrelite {
namespace {

using test::DropClosedWindows;
using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;

// Helpers over the open options dialog for reading the Start/Stop caption, reading the autostart
// entry, adding a counter through the boxes, and listing the counter lines.
class OptionsDialogTest : public test::OptionsFixture {
protected:
    // The caption of the Start/Stop button, passed through test::Words as every caption check in
    // these tests is.
    QString Caption() { return test::Words(Find<QPushButton>("onoff").text()); }

    // An empty optional means no autostart value exists. The tests use that as "no entry".
    std::optional<std::string> StartupValue() {
        return GetRegString(RegistryRoot::CurrentUser, AutostartKey, AutostartValueName);
    }

    // Sets the days-only box on every call, so a call without daysOnly also clears a box left
    // ticked.
    void AddCounterInput(const QString& date, const QString& time, bool daysOnly = false) {
        Find<QLineEdit>("cdates").setText(date);
        Find<QLineEdit>("ctimes").setText(time);
        Find<QCheckBox>("cd").setChecked(daysOnly);
        Find<QPushButton>("cadd").click();
    }

    // The texts of the counter list, in row order.
    QStringList CounterLines() {
        QStringList lines;
        const QListWidget& list = Find<QListWidget>("clist");
        for (int i = 0; i < list.count(); ++i) {
            lines << list.item(i)->text();
        }
        return lines;
    }
};

// Registered with QDesktopServices::setUrlHandler, this object receives each https address through
// the slot named "Open" instead of a browser being launched. urls keeps them in the order
// received. The moc include at the end of the file builds the slot.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

// No settings file is written, so the dialog shows the defaults. These are an empty port, Start,
// every box unticked, colour 0, an empty date, a default time, no counters, four tabs on the first
// page, and no start-up entry.
TEST_F(OptionsDialogTest, FirstRunShowsEmptyPortStartAndNothingTicked) {
    OptionsDialog& dialog = Open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Kestrelite 8.0");
    EXPECT_EQ(Find<QLineEdit>("port").text(), "");
    EXPECT_EQ(Caption(), " Start ");
    for (const char* box : {"ras", "rh", "cl", "cp", "ap", "rid", "cd"}) {
        SCOPED_TRACE(box);
        EXPECT_FALSE(Find<QCheckBox>(box).isChecked());
    }
    EXPECT_EQ(Find<ColorBox>("scolor").Color(), 0);
    EXPECT_EQ(Find<QLineEdit>("cdates").text(), "");
    EXPECT_EQ(Find<QLineEdit>("ctimes").text(), "12:00 AM");
    EXPECT_EQ(Find<QListWidget>("clist").count(), 0);
    const QTabWidget& tabs = Find<QTabWidget>("Tabs");
    ASSERT_EQ(tabs.count(), 4);
    EXPECT_EQ(test::Words(tabs.tabText(0)), "Main");
    EXPECT_EQ(test::Words(tabs.tabText(1)), "Profile");
    EXPECT_EQ(test::Words(tabs.tabText(2)), "Counter");
    EXPECT_EQ(test::Words(tabs.tabText(3)), "About");
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_FALSE(StartupValue()) << "nothing ticked: no start-up entry";
}

// Checks the caption of each button, check box and label, looked up by object name.
TEST_F(OptionsDialogTest, ControlsCarryTheirCaptions) {
    Open();
    const std::pair<const char*, const char*> buttons[] = {
        {"onoff", " Start "},    {"Charlist", " Character List "}, {"equotes", " Edit Quotes "}, {"cadd", " Add "},
        {"cremove", " Remove "}, {"site", "Tarnwick Website"},     {"apply", " Apply "},         {"cancel", " Cancel "},
    };
    for (const auto& [name, caption] : buttons) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::Words(Find<QPushButton>(name).text()), caption);
    }
    const std::pair<const char*, const char*> boxes[] = {
        {"ras", "Run at Startup"},    {"rh", "Rebuild Html"},         {"cl", "Color Links"},
        {"cp", "Center Profile"},     {"ap", "Advertise in profile"}, {"rid", "Read ID3 Tags"},
        {"cd", "Count in Days Only"},
    };
    for (const auto& [name, caption] : boxes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::Words(Find<QCheckBox>(name).text()), caption);
    }
    const std::pair<const char*, const char*> labels[] = {
        {"Label0", "Port:"},
        {"Label1", "Note:If your music files have ID3 Tags, v1 or v2 this feature gives you access to more "
                   "special characters."},
        {"Label2", "Date(mm/dd/yy):"},
        {"Label3", "Time(hh:mm AM):"},
    };
    for (const auto& [name, caption] : labels) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::Words(Find<QLabel>(name).text()), caption);
    }
    // The picture at the top is 300 by 40 pixels.
    EXPECT_EQ(Find<QLabel>("top").pixmap().size(), QSize(300, 40));
}

// The six extra lines go to the controls in this order: cl, colour, cp, rh, ap, rid. Here that
// gives cl ticked, colour 255, cp ticked, rh clear, ap ticked and rid ticked.
TEST_F(OptionsDialogTest, LoadPutsSettingsIntoControls) {
    WriteFile(Folder() / "settings.pro", SettingsText("2345", "one.txt", "1\r\n255\r\n1\r\n0\r\n1\r\n1\r\n"));
    Open();
    EXPECT_EQ(Find<QLineEdit>("port").text(), "2345");
    EXPECT_TRUE(Find<QCheckBox>("cl").isChecked());
    EXPECT_EQ(Find<ColorBox>("scolor").Color(), 255);
    EXPECT_TRUE(Find<QCheckBox>("cp").isChecked());
    EXPECT_FALSE(Find<QCheckBox>("rh").isChecked());
    EXPECT_TRUE(Find<QCheckBox>("ap").isChecked());
    EXPECT_TRUE(Find<QCheckBox>("rid").isChecked());
    EXPECT_FALSE(Find<QCheckBox>("ras").isChecked());
    // The dialog edits a working copy, which right after loading equals the settings in force.
    EXPECT_EQ(Owner().Options()->WorkingCopy(), Main().CurrentSettings());
}

TEST_F(OptionsDialogTest, ApplyStoresTheWorkingCopyAndSavesIt) {
    WriteFile(Folder() / "quotes" / "one.txt", "Only quote\r\n");
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    Find<QCheckBox>("rh").setChecked(true);
    Find<QCheckBox>("cp").setChecked(true);
    Find<QCheckBox>("rid").setChecked(true);
    Find<QLineEdit>("port").setText("2000");
    EXPECT_EQ(Main().CurrentSettings().RebuildHtml, 0) << "nothing changes before Apply";

    Find<QPushButton>("apply").click();

    const Settings& settings = Main().CurrentSettings();
    EXPECT_EQ(settings.RebuildHtml, 1);
    EXPECT_EQ(settings.CenterProfile, 1);
    EXPECT_EQ(settings.ReadID3, 1);
    EXPECT_EQ(settings.Port, "2000");
    EXPECT_EQ(settings.QuoteList, "one.txt");
    // The saved file holds the six values in the same order, here 0, 0, 1, 1, 0, 1. The port 2000
    // follows, then one further line, then the quote list.
    EXPECT_EQ(ReadFile(Folder() / "settings.pro"), "0\r\n0\r\n1\r\n1\r\n0\r\n1\r\n2000\r\n0\r\none.txt\r\n");
    // The current quote is the single line of one.txt, so the refresh that Apply asks for has read
    // the list.
    EXPECT_EQ(Main().Values().Get(LiveValue::CurrentQuote), "Only quote") << "Apply asks for a refresh";
    EXPECT_EQ(Main().Listening(), 0) << "Apply does not start listening";
    EXPECT_TRUE(Owner().Options()->isVisible()) << "the dialog stays open";
    EXPECT_FALSE(Find<QLabel>("status").isVisibleTo(Owner().Options()));
}

// Each text is refused as a port: a word, 0, one above 65535, a signed number, a decimal, two
// numbers, and a value beyond 32 bits. Every pass starts on page 1 so the test can see the dialog
// switch back to the Main page.
TEST_F(OptionsDialogTest, ApplyKeepsThePortWhenTheBoxHoldsNoPortAndAppliesTheRest) {
    const std::string saved = SettingsText("1080", "", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    WriteFile(Folder() / "settings.pro", saved);
    Open();
    for (const char* port : {"abc", "0", "65536", "-1", "+80", "1.5", "80 81", "99999999999"}) {
        SCOPED_TRACE(port);
        Find<QTabWidget>("Tabs").setCurrentIndex(1);
        Find<QCheckBox>("rh").setChecked(true);
        Find<QLineEdit>("port").setText(port);
        Find<QPushButton>("apply").click();
        const QLabel& error = Find<QLabel>("portError");
        EXPECT_TRUE(error.isVisibleTo(Owner().Options()));
        EXPECT_TRUE(error.text().contains("1 to 65535"));
        EXPECT_TRUE(error.text().contains("The next start keeps port 1080."));
        EXPECT_EQ(Find<QTabWidget>("Tabs").currentIndex(), 0) << "the Main page shows why";
        EXPECT_EQ(Find<QLineEdit>("port").text(), port) << "kept as typed, to correct";
        EXPECT_EQ(Main().CurrentSettings().Port, "1080");
        EXPECT_EQ(Main().CurrentSettings().RebuildHtml, 1) << "the rest is applied";
        // The file keeps port 1080 while the rh line, the fourth of the six, becomes 1.
        EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText("1080", "", "0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n"));
    }

    // 65535 is the highest port accepted. Surrounding spaces are trimmed before storing. An empty
    // box is accepted and stored empty.
    const std::pair<const char*, const char*> accepted[] = {{"65535", "65535"}, {" 1 ", "1"}, {"", ""}};
    for (const auto& [typed, stored] : accepted) {
        SCOPED_TRACE(typed);
        Find<QLineEdit>("port").setText(typed);
        Find<QPushButton>("apply").click();
        EXPECT_TRUE(Find<QLabel>("portError").isHidden());
        EXPECT_EQ(Main().CurrentSettings().Port, stored);
        EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText(stored, "", "0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n"));
    }
}

// Start uses the typed port without storing it, so a label shows the port in use while it differs
// from the saved one. An Apply of that same port, or a Stop, hides the label again.
TEST_F(OptionsDialogTest, MainPageShowsThePortListenedOnNowWhenItIsNotTheSavedOne) {
    const std::uint16_t saved = test::FreePort();
    std::uint16_t other = test::FreePort();
    // FreePort can return the same port twice, so it is drawn again until the two ports differ.
    while (other == saved) {
        other = test::FreePort();
    }
    WriteFile(Folder() / "settings.pro", SettingsText(std::to_string(saved), ""));
    Main().ReadProgramFiles();
    Open();
    const QLabel& now = Find<QLabel>("listenPort");
    EXPECT_TRUE(now.isHidden()) << "not listening";

    Find<QLineEdit>("port").setText(QString::number(other));
    Find<QPushButton>("onoff").click();
    ASSERT_EQ(Main().Listening(), 1);
    EXPECT_TRUE(now.isVisibleTo(Owner().Options()));
    EXPECT_EQ(now.text(), QStringLiteral("listening on %1 now").arg(other));

    // Closed and opened again while listening, the dialog still says so.
    Owner().Options()->close();
    DropClosedWindows();
    Open();
    EXPECT_EQ(Find<QLabel>("listenPort").text(), QStringLiteral("listening on %1 now").arg(other));

    Find<QLineEdit>("port").setText(QString::number(other));
    Find<QPushButton>("apply").click();
    EXPECT_TRUE(Find<QLabel>("listenPort").isHidden()) << "the saved port is the one listened on";

    Find<QPushButton>("onoff").click();
    ASSERT_EQ(Main().Listening(), 0);
    EXPECT_TRUE(Find<QLabel>("listenPort").isHidden());
}

// Runs once with Cancel and once with the close box. The edits must leave neither the settings in
// force nor the saved file changed.
TEST_F(OptionsDialogTest, CancelAndCloseBoxDropTheWorkingCopy) {
    const std::string saved = SettingsText("1080", "one.txt", "0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n");
    WriteFile(Folder() / "settings.pro", saved);
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        Open();
        const Settings before = Main().CurrentSettings();
        Find<QCheckBox>("rh").setChecked(false);
        Find<QCheckBox>("ap").setChecked(true);
        Find<QLineEdit>("port").setText("9999");
        if (closeBox) {
            Owner().Options()->close();
        } else {
            Find<QPushButton>("cancel").click();
        }
        DropClosedWindows();
        EXPECT_EQ(Owner().Options(), nullptr);
        EXPECT_EQ(Main().CurrentSettings(), before);
        EXPECT_EQ(ReadFile(Folder() / "settings.pro"), saved);
    }
}

// A second request while the dialog is open keeps its unsaved tick. After the dialog is closed, a
// request loads a fresh working copy from the settings in force.
TEST_F(OptionsDialogTest, OneInstanceThatReloadsAfterClosing) {
    Open();
    OptionsDialog* first = Owner().Options();
    Find<QCheckBox>("rh").setChecked(true);
    emit Main().OptionsRequested();
    EXPECT_EQ(Owner().Options(), first) << "opening again shows the same window";
    EXPECT_TRUE(Find<QCheckBox>("rh").isChecked()) << "without loading it again";

    first->close();
    DropClosedWindows();
    emit Main().OptionsRequested();
    ASSERT_NE(Owner().Options(), nullptr);
    EXPECT_FALSE(Find<QCheckBox>("rh").isChecked()) << "a new load takes a new working copy";
}

// setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
// choice would emit it. Apply afterwards must keep two.txt and not bring back the one.txt the
// dialog loaded with.
TEST_F(OptionsDialogTest, ApplyKeepsTheListTheQuoteEditorChose) {
    WriteFile(Folder() / "quotes" / "one.txt", "A\r\n");
    WriteFile(Folder() / "quotes" / "two.txt", "B\r\n");
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    Find<QPushButton>("equotes").click();
    QuoteEditor* editor = Owner().QuoteEditorWindow();
    ASSERT_NE(editor, nullptr);
    auto* lists = editor->findChild<QComboBox*>("qlists");
    lists->setCurrentIndex(1);
    emit lists->activated(1);
    editor->close();
    DropClosedWindows();
    ASSERT_EQ(Main().CurrentSettings().QuoteList, "two.txt");

    Find<QPushButton>("apply").click();

    EXPECT_EQ(Main().CurrentSettings().QuoteList, "two.txt");
    EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText("1080", "two.txt"));
    EXPECT_EQ(Main().QuoteFilePath(), (Folder() / "quotes" / "two.txt").string());
}

TEST_F(OptionsDialogTest, FailedSaveIsShown) {
    // A folder in the file's place: settings.pro cannot be replaced.
    std::filesystem::create_directory(Folder() / "settings.pro");
    // Apply cannot save, and the status label must name the file.
    Open();
    Find<QPushButton>("apply").click();
    const QLabel& status = Find<QLabel>("status");
    EXPECT_TRUE(status.isVisibleTo(Owner().Options()));
    EXPECT_TRUE(status.text().contains("settings.pro"));
}

// Start listens on the typed port without storing it in the settings.
TEST_F(OptionsDialogTest, StartAndStopARealListener) {
    const std::uint16_t port = test::FreePort();
    Open();
    Find<QLineEdit>("port").setText(QString::number(port));
    Find<QPushButton>("onoff").click();
    ASSERT_EQ(Caption(), " Stop ");
    EXPECT_EQ(Main().Listening(), 1);
    EXPECT_EQ(Main().CurrentSettings().Port, "") << "Start does not change Port";
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    }

    // Closed and opened again, the dialog still says Stop.
    Owner().Options()->close();
    DropClosedWindows();
    Open();
    EXPECT_EQ(Caption(), " Stop ");

    Find<QPushButton>("onoff").click();
    EXPECT_EQ(Caption(), " Start ");
    EXPECT_EQ(Main().Listening(), 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    // After Stop, the connection must be refused, not just left unanswered.
    EXPECT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

// A server on port 0 gets a free port from the system, which the last case then uses as a port
// that is already held. The other cases are text, empty, out of range and negative.
TEST_F(OptionsDialogTest, StartThatFailsShowsWhyAndKeepsStart) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString cases[] = {"abc", "", "70000", "-1", QString::number(taken.serverPort())};
    Open();
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        Find<QLineEdit>("port").setText(text);
        Find<QPushButton>("onoff").click();
        EXPECT_EQ(Caption(), " Start ");
        EXPECT_EQ(Main().Listening(), 0);
        const QLabel& error = Find<QLabel>("listenError");
        EXPECT_FALSE(error.isHidden());
        EXPECT_FALSE(error.text().isEmpty());
    }
}

// Each click on the box acts at once: the first writes the entry with the program's path and a
// desktop file, the second removes both. Only the working copy follows. The settings in force
// change only on Apply.
TEST_F(OptionsDialogTest, RunAtStartupWritesAndRemovesTheAutostartEntry) {
    Open();
    QCheckBox& ras = Find<QCheckBox>("ras");
    ras.click();
    EXPECT_EQ(StartupValue(), (Folder() / "kestrelite").string());
    EXPECT_TRUE(std::filesystem::exists(Home() / "config" / "autostart" / "kestrelite.desktop"));
    EXPECT_EQ(Owner().Options()->WorkingCopy().RunAtStartup, 1);
    EXPECT_EQ(Main().CurrentSettings().RunAtStartup, 0) << "the setting waits for Apply";

    ras.click();
    EXPECT_FALSE(StartupValue());
    EXPECT_FALSE(std::filesystem::exists(Home() / "config" / "autostart" / "kestrelite.desktop"));
    EXPECT_EQ(Owner().Options()->WorkingCopy().RunAtStartup, 0);
}

// An entry that points at another path is rewritten with the present one when the dialog opens
// with the setting on.
TEST_F(OptionsDialogTest, OpeningWithRunAtStartupWritesThePresentPath) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", "1"));
    SetRegString(RegistryRoot::CurrentUser, AutostartKey, AutostartValueName, "/moved/away/kestrelite");
    Open();
    EXPECT_TRUE(Find<QCheckBox>("ras").isChecked());
    EXPECT_EQ(StartupValue(), (Folder() / "kestrelite").string());
}

// The box follows whether the entry exists, not the saved setting. Opening leaves the entry as it
// found it in all four combinations.
TEST_F(OptionsDialogTest, RunAtStartupShowsWhetherTheEntryExists) {
    struct Case {
        const char* name;
        const char* savedSetting;
        bool entryBefore;
    };
    const Case cases[] = {
        {"setting and entry", "1", true},
        {"entry the user removed", "1", false},
        {"entry made elsewhere", "0", true},
        {"neither", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Folder() / "settings.pro",
                  SettingsText("1080", "", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", c.savedSetting));
        Main().ReadProgramFiles();
        RemoveAutostartEntry();
        if (c.entryBefore) {
            WriteAutostartEntry(Folder());
        }
        Open();
        EXPECT_EQ(Find<QCheckBox>("ras").isChecked(), c.entryBefore);
        EXPECT_EQ(StartupValue().has_value(), c.entryBefore) << "opening never makes nor removes the entry";
        EXPECT_EQ(Owner().Options()->WorkingCopy().RunAtStartup, c.entryBefore ? 1 : 0);
        Owner().Options()->close();
        DropClosedWindows();
    }
}

// The entry stays as the click made it even after Cancel, and the next opening shows it that way.
TEST_F(OptionsDialogTest, RunAtStartupSwitchedThenCancelledShowsTheEntryAtTheNextOpening) {
    for (const bool entryBefore : {false, true}) {
        SCOPED_TRACE(entryBefore ? "untick and Cancel" : "tick and Cancel");
        if (entryBefore) {
            WriteAutostartEntry(Folder());
        } else {
            RemoveAutostartEntry();
        }
        Open();
        Find<QCheckBox>("ras").click();
        Find<QPushButton>("cancel").click();
        DropClosedWindows();
        EXPECT_EQ(StartupValue().has_value(), !entryBefore) << "the switch acted at once";

        Open();
        EXPECT_EQ(Find<QCheckBox>("ras").isChecked(), !entryBefore);
        EXPECT_EQ(StartupValue().has_value(), !entryBefore) << "the next opening keeps the entry as it is";
        Owner().Options()->close();
        DropClosedWindows();
    }
}

// picker_ stands in for the colour dialog and gets the dialog's custom colours by reference. It
// returns the chosen colour, or -1 when cancelled. pickerInitial_ records the colour it was opened
// with.
TEST_F(OptionsDialogTest, ColourBoxAsksThePickerAndKeepsCustomColours) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "", "1\r\n65280\r\n0\r\n0\r\n0\r\n0\r\n"));
    Open();
    picker_ = [](std::array<std::int32_t, 16>& custom) {
        custom[3] += 7;
        return 0x0000FF;
    };
    Find<ColorBox>("scolor").click();
    EXPECT_EQ(pickerInitial_, 65280);
    EXPECT_EQ(Find<ColorBox>("scolor").Color(), 0x0000FF);
    EXPECT_EQ(Owner().Options()->WorkingCopy().LinkColor, 0x0000FF);

    picker_ = [](std::array<std::int32_t, 16>& custom) {
        custom[3] += 7;
        return -1;
    };
    Find<ColorBox>("scolor").click();
    EXPECT_EQ(pickerInitial_, 0x0000FF);
    EXPECT_EQ(Find<ColorBox>("scolor").Color(), 0x0000FF) << "a cancelled picker keeps the colour";
    // Each call adds 7 to custom[3], so 14 after two calls shows the same array was handed to
    // both.
    EXPECT_EQ(Owner().Options()->CustomColors()[3], 14) << "the custom colours stay with the dialog";
    EXPECT_EQ(Main().CurrentSettings().LinkColor, 65280);
}

TEST_F(OptionsDialogTest, CounterInputIsCheckedBeforeAnythingIsAdded) {
    struct Case {
        const char* date;
        const char* time;
        bool added;
    };
    const Case cases[] = {
        {"3/20/04", "17:30", false},   {"3/20/04", "5:30:00 PM", false}, {"3-20-04", "5:30 PM", false},
        {"3/20/04", "5:30 XM", false}, {"2/31/04", "5:30 PM", false},    {"", "12:00 AM", false},
        {"3/20/04", "5:30 PM", true},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " | " + c.time);
        const std::size_t before = Main().CurrentCounters().size();
        AddCounterInput(c.date, c.time);
        EXPECT_EQ(Main().CurrentCounters().size(), before + (c.added ? 1 : 0));
        EXPECT_EQ(std::filesystem::exists(Folder() / "counter.pro"), c.added);
        EXPECT_EQ(Find<QLineEdit>("cdates").text(), c.date) << "the boxes keep their text";
    }
    EXPECT_EQ(CounterLines(), QStringList{"%c1=3/20/2004 5:30:00 PM"});
    EXPECT_EQ(ReadFile(Folder() / "counter.pro"), "0|3/20/2004 5:30:00 PM\r\n\r\n");
}

// A days-only counter is listed and saved with its date alone, flagged 1 in the file.
TEST_F(OptionsDialogTest, AddDaysOnlyCounterThenRemoveTheFirstRenumbers) {
    Open();
    AddCounterInput("3/20/04", "5:30 PM");
    AddCounterInput("12/25/04", "12:00 AM", true);
    EXPECT_FALSE(Find<QCheckBox>("cd").isChecked()) << "Add clears Count in Days Only";
    EXPECT_EQ(CounterLines(), (QStringList{"%c1=3/20/2004 5:30:00 PM", "%c2=12/25/2004"}));
    EXPECT_EQ(ReadFile(Folder() / "counter.pro"), "0|3/20/2004 5:30:00 PM\r\n1|12/25/2004\r\n\r\n");

    Find<QPushButton>("cremove").click();
    // With no row selected, Remove leaves both counters.
    EXPECT_EQ(CounterLines().size(), 2) << "no selection removes nothing";

    QListWidget& list = Find<QListWidget>("clist");
    list.setCurrentRow(0);
    Find<QPushButton>("cremove").click();
    EXPECT_EQ(CounterLines(), QStringList{"%c1=12/25/2004"});
    // The counters read back hold two entries while the list shows one, and the remaining
    // days-only counter sits at index 1.
    ASSERT_EQ(Main().CurrentCounters().size(), 2u);
    EXPECT_EQ(Main().CurrentCounters()[1].DaysOnly, 1);
    EXPECT_EQ(ReadFile(Folder() / "counter.pro"), "1|12/25/2004\r\n\r\n");
}

// The empty line in the middle does not stop the reading. Both counters are listed, numbered %c1
// and %c2.
TEST_F(OptionsDialogTest, CountersFromTheFileAreListed) {
    WriteFile(Folder() / "counter.pro", "0|3/20/2004 5:30:00 PM\r\n\r\n1|1/2/2010\r\n");
    Open();
    EXPECT_EQ(CounterLines(), (QStringList{"%c1=3/20/2004 5:30:00 PM", "%c2=1/2/2010"}));
}

TEST_F(OptionsDialogTest, FailedCounterSaveIsShown) {
    // A folder in the file's place keeps counter.pro from being written, and the status label must
    // name it.
    std::filesystem::create_directory(Folder() / "counter.pro");
    Open();
    AddCounterInput("3/20/04", "5:30 PM");
    const QLabel& status = Find<QLabel>("status");
    EXPECT_TRUE(status.isVisibleTo(Owner().Options()));
    EXPECT_TRUE(status.text().contains("counter.pro"));
}

TEST_F(OptionsDialogTest, SiteButtonOpensTheSiteAddress) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    Open();
    Find<QPushButton>("site").click();
    // The handler is removed before any ASSERT, so a failed check cannot leave it in place for
    // later tests.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.front().toString().toStdString(), SiteAddress);
    // With the address handled, no error is shown.
    EXPECT_TRUE(Find<QLabel>("siteError").isHidden());
}

TEST_F(OptionsDialogTest, WithoutABrowserTheSiteButtonSaysSoWithTheAddressToCopy) {
    // No program can be found: neither xdg-open nor a browser starts.
    const QByteArray path = qgetenv("PATH");
    // PATH is pointed at a folder inside the test home, so no program can be found. It is restored
    // before any check, so a failure cannot leave it changed.
    qputenv("PATH", (Home() / "no-programs").string().c_str());
    Open();
    Find<QPushButton>("site").click();
    qputenv("PATH", path);
    const QLabel& error = Find<QLabel>("siteError");
    EXPECT_FALSE(error.isHidden());
    EXPECT_EQ(error.text(), "No web browser could be opened. The address: https://kestrelite.github.io/");
    // The address in the message must be selectable with the mouse, so it can be copied.
    EXPECT_TRUE(error.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// Each button shows its window while the options stay open, and a later menu request finds that
// same window.
TEST_F(OptionsDialogTest, CharacterListAndEditQuotesShowTheSingleWindows) {
    Open();
    Find<QPushButton>("Charlist").click();
    SpecialCharacters* card = Owner().SpecialCharactersWindow();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    emit Main().SpecialCharactersRequested();
    EXPECT_EQ(Owner().SpecialCharactersWindow(), card) << "the menu shows the same window";

    Find<QPushButton>("equotes").click();
    QuoteEditor* quotes = Owner().QuoteEditorWindow();
    ASSERT_NE(quotes, nullptr);
    EXPECT_TRUE(quotes->isVisible());
    emit Main().QuoteEditorRequested();
    EXPECT_EQ(Owner().QuoteEditorWindow(), quotes);
    EXPECT_TRUE(Owner().Options()->isVisible()) << "neither waits nor closes the options";
}

} // namespace
} // namespace kestrelite

#include "OptionsDialogTest.moc"
