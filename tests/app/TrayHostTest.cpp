// The program's icon against a tray host that speaks StatusNotifierItem, on the xcb platform and a private
// session bus: the icon registers, its menu is exported over D-Bus, and choosing from that menu works.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include "StatusNotifierHost.h"
#include "XServer.h"
#include "app/ConnectDialogs.h"
#include "dialogs/Dialogs.h"
#include "platform/window/Desktop.h"
#include "shell/MainForm.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/NativeServices.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::StatusNotifierHost;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;

// One entry of an exported menu: its id, its label and the entries below it.
struct MenuEntry {
    int id = 0;
    QString label;
    std::vector<MenuEntry> children;
};

// Reads one (ia{sv}av) layout node of com.canonical.dbusmenu.
MenuEntry ReadMenuEntry(const QDBusArgument& argument) {
    MenuEntry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.push_back(ReadMenuEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    entry.label = properties.value("label").toString();
    return entry;
}

// Calls without blocking the event loop: the program's side answers on this very thread.
QDBusMessage Call(const QDBusMessage& message) {
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, 10000);
    WaitUntil([&] { return call.isFinished(); }, 15000);
    return call.reply();
}

class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::XServerRunning) {
            GTEST_SKIP() << "no X server could be started (Xvfb is needed for the xcb platform)";
        }
        ASSERT_TRUE(host_.ok()) << "the tray host could not register on the session bus";
    }

    void WriteSettings(const std::string& port) {
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\n\r\n");
    }

    // Starts the program's main object with its dialogs; the icon comes up at once, since the host is there.
    void Start() {
        form_ = std::make_unique<MainForm>(desktop_, services_.Services(), folder_.Path());
        dialogs_ = std::make_unique<Dialogs>(*form_, desktop_);
        ConnectDialogs(*form_, *dialogs_);
        form_->Start();
    }

    // The bus name under which the program's item registered with the host.
    QString RegisteredItem() {
        if (!WaitUntil([&] { return !host_.Items().isEmpty(); }, 10000)) {
            return {};
        }
        return host_.Items().constLast();
    }

    // The item's icon as the host reads it: its name and every pixmap it offers, in one text to compare.
    QString ItemIcon(const QString& item) {
        QDBusMessage getName =
            QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        getName << QString("org.kde.StatusNotifierItem") << QString("IconName");
        QString icon = Call(getName).arguments().value(0).value<QDBusVariant>().variant().toString();
        QDBusMessage getPixmaps =
            QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        getPixmaps << QString("org.kde.StatusNotifierItem") << QString("IconPixmap");
        const QDBusArgument pixmaps =
            Call(getPixmaps).arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray argb;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> argb;
            pixmaps.endStructure();
            icon += QString(" %1x%2:").arg(width).arg(height) + QString::fromLatin1(argb.toBase64());
        }
        pixmaps.endArray();
        return icon;
    }

    // The item's menu as the host reads it: the Menu property, then the whole layout.
    MenuEntry ItemMenu(const QString& item, QString& menuPath) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierItem") << QString("Menu");
        const QDBusMessage property = Call(get);
        if (property.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << "no Menu property: " << property.errorMessage().toStdString();
            return {};
        }
        menuPath = property.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        QDBusMessage layout = QDBusMessage::createMethodCall(item, menuPath, "com.canonical.dbusmenu", "GetLayout");
        layout << 0 << -1 << QStringList{"label"};
        const QDBusMessage reply = Call(layout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            ADD_FAILURE() << "no menu layout at " << menuPath.toStdString() << ": "
                          << reply.errorMessage().toStdString();
            return {};
        }
        return ReadMenuEntry(reply.arguments().at(1).value<QDBusArgument>());
    }

    StatusNotifierHost host_; // before the main object: the icon looks for a host when it is made
    TemporaryHome home_;
    TemporaryFolder folder_;
    Desktop desktop_;
    test::NativeServices services_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<Dialogs> dialogs_;
};

TEST_F(TrayHostTest, TheIconRegistersAndItsExportedMenuOpensTheProfileWindowAndTheOptionsDialog) {
    WriteSettings("");
    Start();
    const QString item = RegisteredItem();
    ASSERT_FALSE(item.isEmpty()) << "the icon never registered with the host";

    QString menuPath;
    const MenuEntry menu = ItemMenu(item, menuPath);
    QStringList labels;
    std::map<QString, int> ids;
    for (const MenuEntry& entry : menu.children) {
        labels << entry.label;
        ids[entry.label] = entry.id;
    }
    EXPECT_EQ(labels, (QStringList{"Profile", "Options", "", "Exit"}));

    const struct {
        const char* label;
        std::function<QWidget*()> window;
    } choices[] = {
        {"Profile", [&]() -> QWidget* { return dialogs_->Profile(); }},
        {"Options", [&]() -> QWidget* { return dialogs_->Options(); }},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.label);
        ASSERT_EQ(choice.window(), nullptr);
        QDBusMessage event = QDBusMessage::createMethodCall(item, menuPath, "com.canonical.dbusmenu", "Event");
        event << ids.at(choice.label) << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        EXPECT_EQ(Call(event).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(WaitUntil([&] { return choice.window() != nullptr && choice.window()->isVisible(); }))
            << "choosing it from the exported menu opened no window";
    }
}

TEST_F(TrayHostTest, TheHostSeesTheIconChangeWhenListeningStopsAndStarts) {
    WriteSettings("");
    Start();
    const QString item = RegisteredItem();
    ASSERT_FALSE(item.isEmpty()) << "the icon never registered with the host";
    const QString notListening = ItemIcon(item);
    ASSERT_FALSE(notListening.isEmpty());

    std::string error;
    ASSERT_TRUE(form_->StartListening(std::to_string(test::FreePort()), error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return ItemIcon(item) != notListening; }))
        << "the host still sees the icon of a proxy that does not listen";
    const QString listening = ItemIcon(item);
    form_->StopListening();
    EXPECT_TRUE(WaitUntil([&] { return ItemIcon(item) != listening; }))
        << "the host still sees the icon of a proxy that listens";
}

// A listen that fails at start-up is noticed before the icon exists; the desktop's notification service shows it.
TEST_F(TrayHostTest, AListenThatFailedAtStartUpReachesTheNotificationService) {
    WriteSettings("abc");
    Start();
    ASSERT_FALSE(RegisteredItem().isEmpty()) << "the icon never registered with the host";
    EXPECT_TRUE(WaitUntil([&] { return !host_.Notifications().isEmpty(); }));
    EXPECT_EQ(host_.Notifications(),
              QStringList{"Kestrelite: Kestrelite is not listening: \"abc\" is not a port number (1 to 65535)"});
}

} // namespace
} // namespace kestrelite
