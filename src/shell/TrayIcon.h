#pragma once

// The notification-area icon and the program's two pop-up menus: mnusys ("Profile", "Options", "Exit") from the icon,
// mnupro (the editors and "Options") from the button placed in the messenger's profile wizard.

#include <QDBusConnection>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QSystemTrayIcon>

#include "platform/notify/DesktopNotifications.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxWaitingMessages = 5;

    /// Messages go to the desktop's notification service on bus when one runs there. The icon looks not
    /// listening until SetListening says otherwise.
    explicit TrayIcon(QDBusConnection bus, QObject* parent = nullptr);

    /// Shows the icon with the tip; harmless when it is shown already, and puts it back after the
    /// notification area was restarted. Returns false, with only the tip set, without a notification area.
    bool AddTrayIcon(const QString& tip);
    /// Hides the icon.
    void RemoveTrayIcon();
    /// Changes the tip, shown or not.
    void SetToolTip(const QString& tip) { icon_.setToolTip(tip); }
    QString ToolTip() const { return icon_.toolTip(); }
    /// Shows the look of a proxy that listens, or of one that does not.
    void SetListening(bool listening);
    IconLook Look() const { return look_; }
    /// Shows a message through the desktop's notification service, or where none runs, beside the icon; returns
    /// whether it could. Without either the message waits and is shown as soon as the icon is up, so a program
    /// started before its notification area still tells why.
    bool ShowMessage(const QString& text);

    /// Pops mnusys up at the mouse position (a left click on the icon).
    void ShowSystemMenu();
    /// Pops mnupro up at the mouse position.
    void ShowProfileMenu();

    QMenu& SystemMenu() { return mnusys_; }
    QMenu& ProfileMenu() { return mnupro_; }

signals:
    void ProfileChosen();
    void OptionsChosen();
    void ExitChosen();
    void EditHtmlChosen();
    void EditQuotesChosen();
    void SpecialCharactersChosen();

private:
    DesktopNotifications notifications_;
    IconLook look_ = IconLook::NotListening;
    QSystemTrayIcon icon_;
    QMenu mnusys_;
    QMenu mnupro_;
    QStringList waiting_;
};

} // namespace kestrelite
