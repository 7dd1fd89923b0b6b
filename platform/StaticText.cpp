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
    if (!m_fit || m_fit->text != text() || m_fit->box != box || m_fit->font != font()) {
        // A text that replaces another in the same box and font, such as a
        // counter that goes up every second, mostly fits at the same size.
        const bool sameBox = m_fit && m_fit->box == box && m_fit->font == font();
        const int likely = sameBox ? QFontInfo(m_fit->drawingFont).pixelSize() : QFontInfo(font()).pixelSize();
        m_fit = Fit{text(), font(), box, FittingFont(likely)};
    }
    return m_fit->drawingFont;
}

QFont StaticText::FittingFont(int likelyPixelSize) const
{
    const QRect box = contentsRect();
    if (!m_fullPixelSize || m_fullPixelSize->font != this->font())
        m_fullPixelSize = PixelSize{this->font(), QFontInfo(this->font()).pixelSize()};
    const int full = m_fullPixelSize->pixelSize;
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
