#pragma once

#include <QLabel>

namespace platform {

// A static text on one line in a fixed box. A text too wide or too tall for
// the box is drawn in a smaller pixel size of the control's font, so it shows
// whole instead of cut off on both sides; font() stays the font it was given.
class StaticText : public QLabel {
    Q_OBJECT

public:
    StaticText(const QString& text, QWidget* parent);

    // font() when the text fits inside the frame; otherwise the font at the
    // largest smaller pixel size at which it fits, or at one pixel when none does.
    QFont DrawingFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
