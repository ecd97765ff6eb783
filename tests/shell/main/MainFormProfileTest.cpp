// The profiles through the main object, on in-memory sockets and a fixture machine: the capture, the re-sends of a
// refresh, and the win and icon timers that start refreshes, on a clock the test moves.

#include "shell/MainForm.h"

#include <cerrno>
#include <future>
#include <memory>
#include <string>

#include <QLocale>

#include <gtest/gtest.h>

#include "MemoryMainForm.h"
#include "support/FlapFrames.h"
#include "support/MainFormProbe.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::ExpectedRequest;
using test::FlapSequence;
using test::MemoryMainForm;
using test::ProfileFrame;
using test::ProxiedConnection;
using test::TemporaryFolder;
using test::TemporaryHome;

class MainFormProfileTest : public ::testing::Test {
protected:
    MainFormProfileTest() {
        folder_.Write("quotes/one.txt", "Q1\r\n");
        WriteSettings("1080");
    }

    void WriteSettings(const std::string& port) {
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\none.txt\r\n");
    }

    // Starts a main object of its own, listening, and waits until the worker has gathered the system values.
    MemoryMainForm& StartListening() {
        main_ = std::make_unique<MemoryMainForm>(folder_.Path());
        main_->Form().Start();
        EXPECT_EQ(main_->Form().Listening(), 1);
        EXPECT_TRUE(main_->WaitUntil([this] { return !MainFormProbe::FormWorker(main_->Form()).IsBusy(); }));
        return *main_;
    }

    // A messenger connection whose profile with the given text was captured and sent, with sequence number 1.
    ProxiedConnection Captured(const std::string& text, const std::string& rewritten) {
        ProxiedConnection c = main_->ConnectToMessenger();
        if (c.client == nullptr) {
            return c;
        }
        c.client->Deliver(ProfileFrame(text));
        EXPECT_EQ(main_->ReadFrame(*c.server), ExpectedRequest(1, rewritten));
        return c;
    }

    TemporaryHome home_; // keeps the program's per-user files (registry store, player folder) inside the test
    TemporaryFolder folder_;
    std::unique_ptr<MemoryMainForm> main_;
};

TEST_F(MainFormProfileTest, WithoutAPortSettingNothingListens) {
    WriteSettings("");
    MemoryMainForm main(folder_.Path());
    main.Form().Start();
    EXPECT_EQ(main.Form().Listening(), 0);
    EXPECT_FALSE(MainFormProbe::Proxy(main.Form()).IsListening());
}

TEST_F(MainFormProfileTest, CapturedProfileReachesTheServerRewrittenAndRenumbered) {
    MemoryMainForm& main = StartListening();
    const ProxiedConnection c = main.ConnectToMessenger();
    ASSERT_NE(c.client, nullptr);

    c.client->Deliver(ProfileFrame("Hi %rq") + "*\x05\x33\x33\x00\x01x"s);
    EXPECT_EQ(main.ReadFrame(*c.server), ExpectedRequest(1, "Hi Q1"));
    EXPECT_EQ(main.ReadFrame(*c.server), "*\x05\x00\x02\x00\x01x"s);

    c.server->Deliver("*\x01\x70\x00\x00\x02ok"s);
    const auto toClient = main.ReadFrame(*c.client);
    ASSERT_TRUE(toClient);
    EXPECT_EQ(FlapSequence(*toClient), 1);
}

// The memory sizes a profile shows carry the decimal separator of the user's number format; a German user sees
// commas.
TEST_F(MainFormProfileTest, SystemValuesShowTheDecimalSeparatorOfTheUsersLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct RestoreLocale {
        QLocale locale;
        ~RestoreLocale() { QLocale::setDefault(locale); }
    } restore{before};
    StartListening(); // on the "desktop" fixture machine
    Captured("%sfm|%stm|%sum|%svm MB", "256,2|7861,2|7605|8227,7 MB");
}

TEST_F(MainFormProfileTest, RefreshResendsEachProfileThatShowsChangingValuesOnce) {
    MemoryMainForm& main = StartListening();
    const ProxiedConnection quoting1 = Captured("one %rq", "one Q1");
    const ProxiedConnection quoting2 = Captured("two %RQ %rq", "two %RQ Q1");
    const ProxiedConnection plain = Captured("no tokens", "no tokens");
    ASSERT_TRUE(quoting1.server && quoting2.server && plain.server);

    main.Form().update();
    EXPECT_EQ(main.ReadFrame(*quoting1.server), ExpectedRequest(2, "one Q1"));
    EXPECT_EQ(main.ReadFrame(*quoting2.server), ExpectedRequest(2, "two %RQ Q1"));
    // Nothing more comes: one request per slot, none for a profile without changing values.
    EXPECT_EQ(main.Unread(*quoting1.server), "");
    EXPECT_EQ(main.Unread(*quoting2.server), "");
    EXPECT_EQ(main.Unread(*plain.server), "");
}

// However a connection ends, the profile it captured goes with it: the next connection in the same slot, here
// a plain one to an unrelated server, receives nothing at the next refresh but its own client's bytes.
TEST_F(MainFormProfileTest, AProfileNeverReachesTheNextConnectionInItsSlot) {
    enum class End { ClientClose, ServerClose, ServerReset, StopThenStart };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"client close", End::ClientClose},
        {"server close", End::ServerClose},
        {"server reset", End::ServerReset},
        {"Stop then Start", End::StopThenStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMainForm& main = StartListening(); // a main object of its own, with slot numbers from 1
        const Ots& proxy = MainFormProbe::Proxy(main.Form());
        const ProxiedConnection first = Captured("first user %rq", "first user Q1");
        ASSERT_NE(first.client, nullptr);
        ASSERT_EQ(first.index, 1);
        ASSERT_EQ(proxy.Slot(1).DestPort, 5190);

        switch (c.end) {
        case End::ClientClose:
            first.client->PeerClose();
            break;
        case End::ServerClose:
            first.server->PeerClose();
            break;
        case End::ServerReset:
            first.server->Fail(ECONNRESET, "Connection reset by peer");
            break;
        case End::StopThenStart: {
            ProgramControl& control = main.Form();
            control.StopListening();
            std::string error;
            ASSERT_TRUE(control.StartListening("1080", error)) << error;
            break;
        }
        }
        ASSERT_TRUE(main.WaitUntil([&] { return proxy.HighestSlot() == 0 || proxy.Slot(1).DestPort == 0; }));

        const ProxiedConnection plain = main.Connect(0x0A000009, 80);
        ASSERT_NE(plain.client, nullptr);
        ASSERT_EQ(plain.index, 1); // the slot of the connection that ended
        ASSERT_EQ(proxy.Slot(1).DestPort, 80);
        plain.client->Deliver("raw bytes");
        ASSERT_EQ(plain.server->TakeSent(), "raw bytes");

        // A live messenger connection in another slot shows when the refresh has sent its re-sends.
        const ProxiedConnection witness = Captured("witness %rq", "witness Q1");
        ASSERT_NE(witness.client, nullptr);
        main.Form().update();
        EXPECT_EQ(main.ReadFrame(*witness.server), ExpectedRequest(2, "witness Q1"));
        EXPECT_EQ(main.Unread(*plain.server), "");
    }
}

TEST_F(MainFormProfileTest, AnUpdateWhileTheWorkerIsBusyWaitsForTheWinTimer) {
    MemoryMainForm& main = StartListening();
    MainForm& form = main.Form();
    const ProxiedConnection c = Captured("%rq", "Q1");
    ASSERT_NE(c.client, nullptr);

    // Hold the worker with a method that waits for the test.
    struct Blocker : WorkerTarget {
        std::promise<void> release;
        bool InvokeOnWorker(const std::string&, int) override {
            release.get_future().wait();
            return true;
        }
    } blocker;
    ASSERT_TRUE(MainFormProbe::FormWorker(form).RunOnWorker(blocker, "Block", 0));
    form.update();
    EXPECT_TRUE(MainFormProbe::WinTimer(form).Running());
    EXPECT_EQ(form.ValuesReady(), 1);

    blocker.release.set_value();
    ASSERT_TRUE(main.WaitUntil([&] { return !MainFormProbe::FormWorker(form).IsBusy(); }));
    EXPECT_EQ(main.Unread(*c.server), "") << "the worker was busy: the refresh waits for the win timer";
    main.AdvanceClock(MainForm::WinInterval - 1);
    EXPECT_EQ(main.Unread(*c.server), "");
    main.AdvanceClock(1);
    const auto resent = main.ReadFrame(*c.server);
    ASSERT_TRUE(resent);
    EXPECT_EQ(FlapSequence(*resent), 2);
    // It keeps re-sending every WinInterval until the next update.
    ASSERT_TRUE(main.WaitUntil([&] { return !MainFormProbe::FormWorker(form).IsBusy(); }));
    main.AdvanceClock(MainForm::WinInterval);
    const auto again = main.ReadFrame(*c.server);
    ASSERT_TRUE(again);
    EXPECT_EQ(FlapSequence(*again), 3);
    EXPECT_TRUE(MainFormProbe::WinTimer(form).Running());
    // The re-send is out once the worker's UpdateProfile has handed it over, which may be a moment before the worker
    // counts as free again; an update with the worker free ends the retries.
    ASSERT_TRUE(main.WaitUntil([&] { return !MainFormProbe::FormWorker(form).IsBusy(); }));
    form.update();
    EXPECT_FALSE(MainFormProbe::WinTimer(form).Running());
}

TEST_F(MainFormProfileTest, EverySeventhIconTickRescansAndRefreshes) {
    MemoryMainForm& main = StartListening();
    const ProxiedConnection c = Captured("%rq", "Q1");
    ASSERT_NE(c.client, nullptr);

    // Six ticks only put the icon back; the seventh refreshes. Fourteen ticks: two re-sends.
    for (const int sequence : {2, 3}) {
        SCOPED_TRACE(sequence);
        main.AdvanceClock((MainForm::RescanEvery - 1) * std::int64_t{MainForm::IconrInterval});
        EXPECT_EQ(main.Unread(*c.server), "");
        main.AdvanceClock(MainForm::IconrInterval);
        const auto resent = main.ReadFrame(*c.server);
        ASSERT_TRUE(resent);
        EXPECT_EQ(FlapSequence(*resent), sequence);
    }
    EXPECT_EQ(main.Unread(*c.server), "");
}

} // namespace
} // namespace kestrelite
