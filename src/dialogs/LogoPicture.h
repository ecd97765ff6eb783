#pragma once

// The program's logo as a picture of a dialog (the About page's and the token card's "top"): 300 x 40, drawn at
// the device pixel ratio of the screen that shows it.

#include <QLabel>

namespace kestrelite {

class LogoPicture : public QLabel {
    Q_OBJECT
public:
    explicit LogoPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrelite
