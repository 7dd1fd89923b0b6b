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
    const QRect box = contentsRect();
    const auto fits = [&](const QFont& font) {
        return QFontInfo(font).pixelSize() <= box.height()
               && QFontMetrics(font).horizontalAdvance(text()) <= box.width();
    };
    QFont font = this->font();
    for (int size = QFontInfo(font).pixelSize() - 1; size > 0 && !fits(font); --size)
        font.setPixelSize(size);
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
