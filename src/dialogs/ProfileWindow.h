#pragma once

// The profile window: what the program does and what the others see. At its top the program's state, with
// "Options" and "Exit" (without a notification area this window is the program's face). For each open connection that
// carried a profile, the profile as it was last sent (rendered as the messenger renders it, and as source), the
// template the client sent, when and where it went and whether a re-send is waiting; and a preview box that rewrites a
// typed template with the values of now, sending nothing.

#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include "profile/SentProfiles.h"
#include "shell/ProgramControl.h"

namespace kestrelite {

class ProfileWindow : public QWidget {
    Q_OBJECT
public:
    /// The program control must outlive the window, which deletes itself when closed.
    explicit ProfileWindow(ProgramControl& program, QWidget* parent = nullptr);

    /// How long changes gather before the window shows them, in milliseconds: a busy proxy may send many
    /// profiles a second, and the window need not be drawn for each.
    static constexpr int ReloadDelay = 100;

    /// Shows the program's state and the profiles as they are now, and rewrites the preview again.
    void Reload();
    /// Something the window shows changed (a profile was sent, values changed, the proxy started or stopped
    /// listening): Reload follows within ReloadDelay.
    void ReloadSoon();

signals:
    /// "Options" was pressed.
    void OptionsRequested();
    /// "Exit" was pressed: the program ends.
    void ExitRequested();

protected:
    /// Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* BuildStateRow();
    QWidget* BuildSentBox();
    QWidget* BuildPreviewBox();
    void ShowSent(int position);
    void UpdatePreview();
    QString HowToCapture() const;

    ProgramControl& program_;
    std::vector<SentProfile> sent_;
    QTimer reload_;
    QLabel* state_ = nullptr;
    QStackedWidget* sentPages_ = nullptr;
    QLabel* noneYet_ = nullptr;
    QComboBox* connections_ = nullptr;
    QLabel* sentLine_ = nullptr;
    QTextBrowser* sentShown_ = nullptr;
    QPlainTextEdit* sentSource_ = nullptr;
    QPlainTextEdit* sentTemplate_ = nullptr;
    QPlainTextEdit* previewInput_ = nullptr;
    QLabel* previewLine_ = nullptr;
    QTextBrowser* previewShown_ = nullptr;
    QPlainTextEdit* previewSource_ = nullptr;
};

} // namespace kestrelite
