#pragma once

// A small clickable box filled with a colour: the options dialog's link colour.

#include <cstdint>

#include <QAbstractButton>

namespace kestrelite {

class ColorBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);

    /// The colour shown, as 0x00BBGGRR.
    std::int32_t Color() const { return color_; }
    /// Fills the box with a colour given as 0x00BBGGRR (the top byte is ignored).
    void SetColor(std::int32_t color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t color_ = 0;
};

} // namespace kestrelite
