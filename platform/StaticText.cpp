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
    QFont font = this->font();
    const auto fits = [&](int pixelSize) {
        font.setPixelSize(pixelSize);
        return QFontInfo(font).pixelSize() <= box.height()
               && QFontMetrics(font).horizontalAdvance(text()) <= box.width();
    };
    const int full = QFontInfo(this->font()).pixelSize();
    if (fits(full))
        return this->font();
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
