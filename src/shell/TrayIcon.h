#pragma once

// The notification-area icon and the program's two pop-up menus: mnusys ("Options", "Exit") from the icon,
// mnupro (the editors and "Options") from the button placed in the messenger's profile wizard.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace kestrelite {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    /// Shows the icon with the tip; harmless when it is shown already, and puts it back after the
    /// notification area was restarted. Without a notification area it does nothing.
    void AddTrayIcon(const QString& tip);
    /// Hides the icon.
    void RemoveTrayIcon();
    /// Shows a message beside the icon when it is shown; returns whether it could.
    bool ShowMessage(const QString& text);

    /// Pops mnusys up at the mouse position (a left click on the icon).
    void ShowSystemMenu();
    /// Pops mnupro up at the mouse position.
    void ShowProfileMenu();

    QMenu& SystemMenu() { return mnusys_; }
    QMenu& ProfileMenu() { return mnupro_; }

signals:
    void OptionsChosen();
    void ExitChosen();
    void EditHtmlChosen();
    void EditQuotesChosen();
    void SpecialCharactersChosen();

private:
    QSystemTrayIcon icon_;
    QMenu mnusys_;
    QMenu mnupro_;
};

} // namespace kestrelite
