#pragma once

// The profile window: what the others see. For each open connection that carried a profile, the profile as it
// was last sent (rendered as the messenger renders it, and as source), the template the client sent, when and
// where it went and whether a re-send is waiting; and a preview box that rewrites a typed template with the
// values of now, sending nothing.

#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QWidget>

#include "profile/SentProfiles.h"
#include "shell/ProgramControl.h"

namespace kestrelite {

class ProfileWindow : public QWidget {
    Q_OBJECT
public:
    /// The program control must outlive the window, which deletes itself when closed.
    explicit ProfileWindow(ProgramControl& program, QWidget* parent = nullptr);

    /// Shows the profiles as they are now and rewrites the preview again: a profile was sent, or values changed.
    void Reload();

protected:
    /// Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* BuildSentBox();
    QWidget* BuildPreviewBox();
    void ShowSent(int position);
    void UpdatePreview();
    QString HowToCapture() const;

    ProgramControl& program_;
    std::vector<SentProfile> sent_;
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
