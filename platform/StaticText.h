#pragma once

#include <QLabel>

#include <optional>
#include <vector>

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
    // It is worked out once for each shape of text (see Shape), font and box.
    QFont DrawingFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What is known of the control's font: the pixel size it is drawn at,
    // and whether its ten digits are equally wide.
    struct Facts {
        QFont font;
        int pixelSize = 0;
        bool evenDigits = false;
    };
    const Facts& FontFacts() const;
    // The text with every digit made "0" when the font's digits are equally
    // wide; otherwise the text itself.
    QString Shape(const QString& text) const;
    QFont FittingFont() const;
    const QFont& SizedFont(int pixelSize) const;

    // The fit of the last text, by its shape.
    struct Fit {
        QString shape;
        QFont font;
        QSize box;
        QFont drawingFont;
    };
    mutable std::optional<Fit> m_fit;
    mutable std::optional<Facts> m_facts;
    // The control's font at the smaller pixel sizes measured last, the latest
    // at the back. Each holds on to the font engines Qt loaded for it, the
    // fallback fonts of every script met included, so that measuring or
    // drawing at that size again loads none: at a size it holds no engines
    // for, Qt matches every fallback font again, and for a script that no
    // installed font can shape it opens and rejects every font file on the
    // system.
    mutable std::vector<QFont> m_sizedFonts;
};

} // namespace platform
