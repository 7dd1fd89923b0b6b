#pragma once

#include <QLabel>

#include <optional>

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
    // It is worked out once for each text, font and box.
    QFont DrawingFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont FittingFont(int likelyPixelSize) const;

    struct Fit {
        QString text;
        QFont font;
        QSize box;
        QFont drawingFont;
    };
    mutable std::optional<Fit> m_fit;
    // The pixel size the font is drawn at, which a new text does not change.
    struct PixelSize {
        QFont font;
        int pixelSize = 0;
    };
    mutable std::optional<PixelSize> m_fullPixelSize;
};

} // namespace platform
