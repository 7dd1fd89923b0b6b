#include "StaticText.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace platform {

StaticText::StaticText(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

QFont StaticText::DrawingFont() const
{
    const QSize box = contentsRect().size();
    const QString shape = Shape(text());
    if (!m_fit || m_fit->shape != shape || m_fit->box != box || m_fit->font != font()) {
        // A text that replaces another in the same box and font, such as a
        // counter that goes up every second, mostly fits at the same size.
        const bool sameBox = m_fit && m_fit->box == box && m_fit->font == font();
        const int likely = sameBox ? QFontInfo(m_fit->drawingFont).pixelSize() : QFontInfo(font()).pixelSize();
        m_fit = Fit{shape, font(), box, FittingFont(likely)};
    }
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
    }
    return *m_facts;
}

QFont StaticText::FittingFont(int likelyPixelSize) const
{
    const QRect box = contentsRect();
    const int full = FontFacts().pixelSize;
    if (full <= box.height() && QFontMetrics(this->font()).horizontalAdvance(text()) <= box.width())
        return this->font();
    QFont font = this->font();
    const auto fits = [&](int pixelSize) {
        font.setPixelSize(pixelSize);
        return QFontInfo(font).pixelSize() <= box.height()
               && QFontMetrics(font).horizontalAdvance(text()) <= box.width();
    };
    // Every size up to low fits (0: none is known to), no size above high
    // does. The likely size and its neighbour are measured first, so a text
    // that fits where the one before it did costs two measurements; any other
    // is found by halving, a few measurements rather than one for every size.
    int low = 0;
    int high = full - 1;
    const auto measure = [&](int pixelSize) {
        if (fits(pixelSize))
            low = pixelSize;
        else
            high = pixelSize - 1;
    };
    if (high > 0) {
        const int likely = std::clamp(likelyPixelSize, 1, high);
        measure(likely);
        if (low == likely && likely < high)
            measure(likely + 1);
        else if (high == likely - 1 && high > low)
            measure(high);
    }
    while (low < high)
        measure((low + high + 1) / 2);
    font.setPixelSize(std::max(low, 1));
    return font;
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
