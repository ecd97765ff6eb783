// The messenger ports row of the options dialog's Main page against a real main object: loaded from
// messenger.ini, applied to the proxy and saved, refused when it is not a list of ports.

#include <filesystem>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "OptionsFixture.h"

namespace kestrelite {
namespace {

using test::ReadFile;
using test::WriteFile;
using Ports = std::vector<std::uint16_t>;

using OptionsMessengerPortsTest = test::OptionsFixture;

// With no messenger.ini the box shows 5190 alone; once the file lists three ports, separated by a
// comma and by a space, the box shows them joined by ", ".
TEST_F(OptionsMessengerPortsTest, TheBoxShowsThePortsOfMessengerIniOrFiveOneNineZero) {
    Open();
    EXPECT_EQ(Find<QLineEdit>("messengerports").text(), "5190");
    EXPECT_EQ(Find<QLabel>("messengerportslabel").text(), "Messenger por&ts:");
    EXPECT_EQ(Find<QLabel>("messengerportslabel").buddy(), &Find<QLineEdit>("messengerports"));
    // The first dialog is closed and dropped so that the next Open builds a new one, which fills
    // the box from the ports read from the new file.
    Owner().Options()->close();
    test::DropClosedWindows();

    WriteFile(Folder() / "messenger.ini", "Ports=5190,5191 5192\n");
    // The main object reads messenger.ini again here, before the dialog opens, so the new dialog
    // starts from the file's three ports.
    Main().ReadProgramFiles();
    Open();
    EXPECT_EQ(Find<QLineEdit>("messengerports").text(), "5190, 5191, 5192");
}

TEST_F(OptionsMessengerPortsTest, ApplySavesThePortsOnlyOnceTheyChange) {
    Open();
    Find<QPushButton>("apply").click();
    // An Apply with the box untouched must not write messenger.ini at all.
    EXPECT_FALSE(ReadFile(Folder() / "messenger.ini").has_value());
    // Outer spaces and a comma without a space are accepted: the ports in use become 5191 and
    // 5192, and the file gets the ", " form.
    Find<QLineEdit>("messengerports").setText(" 5191,5192 ");
    Find<QPushButton>("apply").click();
    EXPECT_EQ(Main().CurrentMessengerPorts(), (Ports{5191, 5192}));
    EXPECT_EQ(ReadFile(Folder() / "messenger.ini"), "Ports=5191, 5192\n");
}

TEST_F(OptionsMessengerPortsTest, WhatIsNoListOfPortsKeepsThePortsInUseAndTheRestIsApplied) {
    Open();
    // Each text fails differently: a range, a port below 1, a port above 65535, a semicolon
    // separator and a word.
    for (const char* text : {"5191-5197", "0", "65536", "5190; 5191", "bos"}) {
        SCOPED_TRACE(text);
        // The test moves to page 2 before each Apply, so the later check that page 0 is current
        // shows that the refusal brought the Main page forward.
        Find<QTabWidget>("Tabs").setCurrentIndex(2);
        Find<QLineEdit>("messengerports").setText(text);
        Find<QPushButton>("apply").click();
        const QLabel& error = Find<QLabel>("messengerPortsError");
        EXPECT_TRUE(error.isVisibleTo(Owner().Options()));
        EXPECT_EQ(error.text(), QString("\"%1\" is not a list of ports: give whole numbers from 1 to 65535, "
                                        "separated by commas. The ports stay \"5190\".")
                                    .arg(text));
        EXPECT_EQ(Find<QTabWidget>("Tabs").currentIndex(), 0) << "the Main page shows why";
        EXPECT_EQ(Main().CurrentMessengerPorts(), Ports{5190});
        EXPECT_FALSE(ReadFile(Folder() / "messenger.ini").has_value());
        EXPECT_TRUE(ReadFile(Folder() / "settings.pro").has_value()) << "the other settings are applied";
    }
    // An empty box is a valid list: the error hides and no ports are in use.
    Find<QLineEdit>("messengerports").setText("");
    Find<QPushButton>("apply").click();
    EXPECT_TRUE(Find<QLabel>("messengerPortsError").isHidden());
    EXPECT_EQ(Main().CurrentMessengerPorts(), Ports{}) << "5190 stays the messenger's without being listed";
}

// The save fails but the ports are applied, and the status line reports the failure.
TEST_F(OptionsMessengerPortsTest, FailedMessengerIniSaveIsShown) {
    // A folder in the file's place: messenger.ini cannot be replaced.
    std::filesystem::create_directory(Folder() / "messenger.ini");
    Open();
    Find<QLineEdit>("messengerports").setText("5191");
    Find<QPushButton>("apply").click();
    const QLabel& status = Find<QLabel>("status");
    EXPECT_TRUE(status.isVisibleTo(Owner().Options()));
    EXPECT_EQ(status.text(), "The messenger ports could not be saved to messenger.ini.");
    EXPECT_EQ(Main().CurrentMessengerPorts(), Ports{5191}) << "in use all the same";
}

} // namespace
} // namespace kestrelite
