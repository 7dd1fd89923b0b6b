#include "StaticText.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace platform {

namespace {

// Fitting a text mostly measures the size it is drawn in and the one above,
// and the texts of one control fit in sizes a few pixels apart: names of 20
// characters in many scripts take 13 to 18 pixels in the 24-pixel detail box,
// and fitting them measures 9 sizes in all, the outermost two rarely. A size
// kept holds about a megabyte of font data (mostly the fallback fonts'
// patterns) and the glyphs drawn in it; a size loaded again costs a tenth of a
// second or more for text in many scripts.
constexpr std::size_t keptSizes = 8;

} // namespace

StaticText::StaticText(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

QFont StaticText::DrawingFont() const
{
    const QSize box = contentsRect().size();
    const QString shape = Shape(text());
    if (!m_fit || m_fit->shape != shape || m_fit->box != box || m_fit->font != font())
        m_fit = Fit{shape, font(), box, FittingFont()};
    return m_fit->drawingFont;
}

// A counter's text and the one before it differ only in their digits: when
// the font's ten digits are equally wide, as tabular figures are, they have
// the same width at every size and take the same fit.
QString StaticText::Shape(const QString& text) const
{
    if (!FontFacts().evenDigits)
        return text;
    QString shape = text;
    for (QChar& c : shape) {
        if (c >= u'0' && c <= u'9')
            c = u'0';
    }
    return shape;
}

const StaticText::Facts& StaticText::FontFacts() const
{
    if (!m_facts || m_facts->font != font()) {
        const QFontMetricsF metrics(font());
        bool evenDigits = true;
        for (char16_t digit = u'1'; digit <= u'9' && evenDigits; ++digit)
            evenDigits = metrics.horizontalAdvance(QChar(digit)) == metrics.horizontalAdvance(QChar(u'0'));
        m_facts = Facts{font(), QFontInfo(font()).pixelSize(), evenDigits};
        m_sizedFonts.clear();
    }
    return *m_facts;
}

QFont StaticText::FittingFont() const
{
    const QRect box = contentsRect();
    const int full = FontFacts().pixelSize;
    const int fullWidth = QFontMetrics(font()).horizontalAdvance(text());
    if (full <= box.height() && fullWidth <= box.width())
        return font();
    const auto fits = [&](int pixelSize) {
        const QFont& font = SizedFont(pixelSize);
        return QFontInfo(font).pixelSize() <= box.height()
               && QFontMetrics(font).horizontalAdvance(text()) <= box.width();
    };
    // A text's width grows almost in proportion to the pixel size, so the
    // size that its width at full size points to is nearly always the one,
    // and measuring it and the size above settles the fit. Walking from there
    // a size at a time keeps the sizes measured to the few that the control's
    // texts are drawn in.
    const int largest = std::max(full - 1, 1);
    const qint64 proportional = fullWidth > 0 ? qint64(full) * box.width() / fullWidth : largest;
    int pixelSize = int(std::clamp<qint64>(std::min<qint64>(proportional, box.height()), 1, largest));
    if (fits(pixelSize)) {
        while (pixelSize < largest && fits(pixelSize + 1))
            ++pixelSize;
    } else {
        while (pixelSize > 1 && !fits(--pixelSize)) {
        }
    }
    return SizedFont(pixelSize);
}

const QFont& StaticText::SizedFont(int pixelSize) const
{
    const auto sized = std::find_if(m_sizedFonts.begin(), m_sizedFonts.end(),
                                    [&](const QFont& font) { return font.pixelSize() == pixelSize; });
    if (sized != m_sizedFonts.end()) {
        std::rotate(sized, sized + 1, m_sizedFonts.end());
    } else {
        if (m_sizedFonts.size() == keptSizes)
            m_sizedFonts.erase(m_sizedFonts.begin());
        m_sizedFonts.push_back(font());
        m_sizedFonts.back().setPixelSize(pixelSize);
    }
    return m_sizedFonts.back();
}

void StaticText::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(DrawingFont());
    style()->drawItemText(&painter, contentsRect(), alignment() | Qt::TextSingleLine, palette(), isEnabled(),
                          text(), foregroundRole());
}

} // namespace platform
