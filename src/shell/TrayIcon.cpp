#include "shell/TrayIcon.h"

#include <utility>

#include <QCursor>

namespace kestrelite {

TrayIcon::TrayIcon(QDBusConnection bus, QObject* parent) : QObject(parent), notifications_(std::move(bus)) {
    mnusys_.setObjectName("mnusys");
    mnusys_.addAction("Profile", this, &TrayIcon::ProfileChosen)->setObjectName("mnuprofile");
    mnusys_.addAction("Options", this, &TrayIcon::OptionsChosen)->setObjectName("mnuopt");
    mnusys_.addSeparator()->setObjectName("bar1");
    mnusys_.addAction("Exit", this, &TrayIcon::ExitChosen)->setObjectName("mnuexit");

    mnupro_.setObjectName("mnupro");
    mnupro_.addAction("Edit html", this, &TrayIcon::EditHtmlChosen)->setObjectName("mnuedith");
    mnupro_.addAction("Edit Quotes", this, &TrayIcon::EditQuotesChosen)->setObjectName("mnuquote");
    mnupro_.addAction("Special Characters", this, &TrayIcon::SpecialCharactersChosen)->setObjectName("mnuspec");
    mnupro_.addSeparator()->setObjectName("bar2");
    mnupro_.addAction("Options", this, &TrayIcon::OptionsChosen)->setObjectName("mnuopt2");

    icon_.setIcon(ProgramIcon(look_));
    // The icon carries the menu itself: a tray host that speaks StatusNotifierItem takes it over D-Bus and shows
    // it on a right click, and an embedding tray host has Qt show it there.
    icon_.setContextMenu(&mnusys_);
    // A left click, where the host reports one, opens the same menu; a right click is the host's already.
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            ShowSystemMenu();
        }
    });
}

bool TrayIcon::AddTrayIcon(const QString& tip) {
    icon_.setToolTip(tip);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    icon_.show();
    if (!waiting_.isEmpty()) {
        icon_.showMessage("Kestrelite", waiting_.join('\n'), QSystemTrayIcon::Warning);
        waiting_.clear();
    }
    return true;
}

void TrayIcon::RemoveTrayIcon() {
    icon_.hide();
}

void TrayIcon::SetListening(bool listening) {
    const IconLook look = listening ? IconLook::Listening : IconLook::NotListening;
    if (look != look_) {
        look_ = look;
        icon_.setIcon(ProgramIcon(look_));
    }
}

bool TrayIcon::ShowMessage(const QString& text) {
    // Where the desktop shows its notifications, tray or not: a tray host's balloon may be drawn anywhere.
    if (notifications_.Available() && notifications_.Notify("Kestrelite", text)) {
        return true;
    }
    if (!icon_.isVisible()) {
        // Only the latest few: without a notification area for hours, the messages would pile up.
        if (!waiting_.contains(text)) {
            waiting_ << text;
        }
        if (waiting_.size() > MaxWaitingMessages) {
            waiting_.removeFirst();
        }
        return false;
    }
    icon_.showMessage("Kestrelite", text, QSystemTrayIcon::Warning);
    return true;
}

void TrayIcon::ShowSystemMenu() {
    mnusys_.popup(QCursor::pos());
}

void TrayIcon::ShowProfileMenu() {
    mnupro_.popup(QCursor::pos());
}

} // namespace kestrelite
