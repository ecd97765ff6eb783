// Messenger servers whose services listen on other ports than 5190, through the running main object on loopback:
// the login on 5190 names the next service (the MD5 login's answer, the older login's channel-4 frame, a service
// redirect), and the client's connection there is the messenger's from its first byte, its profile captured and
// re-sent. A port nobody named, or one named in a TLV 5 that is not well formed, stays raw.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTcpSocket>

#include <gtest/gtest.h>

#include "shell/MainForm.h"
#include "platform/window/Desktop.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/NativeServices.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::ExpectedRequest;
using test::FlapFrame;
using test::FlapSequence;
using test::ProfileFrame;
using test::ReadFrame;
using test::Server;
using test::Socks4Connect;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
using test::Write;

// The client's first frame on a service: channel 1, version 1 and the cookie it was handed.
const std::string SignOn = FlapFrame(1, 0x4321, "\x00\x00\x00\x01"s + test::ServiceCookie);

class MainFormAnnouncedTest : public ::testing::Test {
protected:
    MainFormAnnouncedTest() {
        folder_.Write("quotes/one.txt", "Q1\r\n");
        folder_.Write("settings.pro",
                      "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(proxyPort_) + "\r\n0\r\none.txt\r\n");
        form_ = std::make_unique<MainForm>(desktop_, native_.Services(), folder_.Path());
        form_->Start();
    }

    // Signs on at a login server on port 5190, whose answer (built by answer from the next service's port) reaches
    // the client unchanged but for its number. Every connection stays open till the end of the test, so each new
    // one takes a new slot, whose numbers start from 1.
    bool LogIn(const std::function<std::string(std::uint16_t)>& answer, std::uint16_t next) {
        std::optional<test::MessengerLink> login = test::OpenMessengerLink(proxyPort_);
        if (!login) {
            return false;
        }
        const std::string sent = answer(next);
        Write(*login->far, sent);
        const auto got = ReadFrame(*login->client);
        logins_.push_back(*std::move(login));
        EXPECT_TRUE(got && got->substr(4) == sent.substr(4)) << "the answer changed on its way";
        return got.has_value();
    }

    // Whether a connection through the proxy to host:port (a server there) is the messenger's: its frames
    // renumbered from 1, its profile rewritten and sent again at a refresh. A raw one passes both frames unchanged.
    bool MessengersWay(const QHostAddress& host, Server& service) {
        const auto& client = clients_.emplace_back(Socks4Connect(proxyPort_, host, service.Port()));
        QTcpSocket* far = service.Accept();
        if (client == nullptr || far == nullptr) {
            ADD_FAILURE() << "the connection to the service did not open";
            return false;
        }
        const std::string profile = ProfileFrame("Hi %rq", {}, 0x4322);
        Write(*client, SignOn + profile);
        const auto first = ReadFrame(*far);
        const auto second = ReadFrame(*far);
        if (!first || !second) {
            ADD_FAILURE() << "the frames did not arrive";
            return false;
        }
        if (*first == SignOn && *second == profile) {
            return false;
        }
        EXPECT_EQ(*first, FlapFrame(1, 1, SignOn.substr(6)));
        EXPECT_EQ(*second, ExpectedRequest(2, "Hi Q1"));
        form_->update();
        EXPECT_EQ(ReadFrame(*far), ExpectedRequest(3, "Hi Q1")) << "no re-send at the refresh";
        // The profile window says why.
        EXPECT_EQ(form_->LastSentProfiles().back().Why, "announced by the server");
        return true;
    }

    TemporaryHome home_;
    TemporaryFolder folder_;
    std::uint16_t proxyPort_ = test::FreePort();
    Desktop desktop_;
    test::NativeServices native_;
    std::unique_ptr<MainForm> form_;
    std::vector<test::MessengerLink> logins_;
    std::vector<std::unique_ptr<Server>> services_;
    std::vector<std::unique_ptr<QTcpSocket>> clients_;
};

TEST_F(MainFormAnnouncedTest, TheServiceAnAnswerNamesIsTheMessengersWhicheverWayItIsNamed) {
    const struct {
        const char* name;
        std::function<std::string(std::uint16_t)> answer;
        bool messengers;
    } cases[] = {
        {"MD5 login names 127.0.0.1:P",
         [](std::uint16_t p) { return test::LoginAnswer("127.0.0.1:" + std::to_string(p)); }, true},
        {"older login's channel-4 frame names 127.0.0.1:P",
         [](std::uint16_t p) { return test::SignOffAnswer("127.0.0.1:" + std::to_string(p)); }, true},
        {"redirect names localhost:P",
         [](std::uint16_t p) { return test::RedirectAnswer("localhost:" + std::to_string(p)); }, true},
        {"MD5 login names localhost:P",
         [](std::uint16_t p) { return test::LoginAnswer("localhost:" + std::to_string(p)); }, true},
        {"nobody named P", [](std::uint16_t) { return test::LoginAnswer("127.0.0.2:5191"); }, false},
        {"TLV 5 with a blank before P",
         [](std::uint16_t p) { return test::LoginAnswer("127.0.0.1: " + std::to_string(p)); }, false},
        {"TLV 5 cut short",
         [](std::uint16_t p) {
             std::string frame = test::LoginAnswer("127.0.0.1:" + std::to_string(p));
             frame[6 + 10 + 8 + 3] = '\x7F'; // TLV 5's length now runs past the frame
             return frame;
         },
         false},
    };
    ASSERT_EQ(form_->Listening(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A port of its own for each case, so no earlier case named it.
        Server& service = *services_.emplace_back(std::make_unique<Server>());
        ASSERT_TRUE(service.Listening());
        ASSERT_TRUE(LogIn(c.answer, service.Port()));
        EXPECT_EQ(MessengersWay(QHostAddress::LocalHost, service), c.messengers);
    }
}

} // namespace
} // namespace kestrelite
