#include "StaticText.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace platform {

StaticText::StaticText(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

QFont StaticText::DrawingFont() const
{
    const QSize box = contentsRect().size();
    if (!m_fit || m_fit->text != text() || m_fit->box != box || m_fit->font != font())
        m_fit = Fit{text(), font(), box, FittingFont()};
    return m_fit->drawingFont;
}

QFont StaticText::FittingFont() const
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
    // The largest smaller size that fits, by halving: a long text is measured
    // a few times, not once for every size.
    int low = 1;
    int high = full - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    font.setPixelSize(low);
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
