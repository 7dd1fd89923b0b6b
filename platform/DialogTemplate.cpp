/*
 * Builds a fixed-size Qt widget from a template measured in dialog units. The font's average
 * letter width and line height become base units. MapDialogRect scales x and width by base width /
 * 4, and y and height by base height / 8. Build sets the client's font and size first, then
 * creates one child per item. It names each child by the item's id, so a control can be looked up
 * by that number. It then places the child and sets its focus policy.
 */
#include "DialogTemplate.h"

#include "StaticText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace platform {

namespace {

// a * b / c, rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    // Adding or subtracting c / 2 before the truncating division rounds half away from zero.
    // MulDiv(5, 7, 4) is (35 + 2) / 4 = 9 for 8.75, and MulDiv(-5, 7, 4) is (-35 - 2) / 4 = -9. c
    // is 4 or 8 here.
    return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

QLabel* CreateStaticText(const DialogItem& item, QWidget* parent)
{
    const QString text = QString::fromUtf8(item.text);
    // Only vertically centred text gets a StaticText; all other static text is a plain QLabel.
    // Plain text format keeps markup in the item text from being interpreted.
    QLabel* label = (item.style & DialogItem::VCenter) ? new StaticText(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (item.style & DialogItem::Border) {
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Plain);
        label->setLineWidth(1);
    }
    Qt::Alignment alignment = (item.style & DialogItem::HCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    alignment |= (item.style & DialogItem::VCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    label->setAlignment(alignment);
    return label;
}

QLabel* CreateIcon(const DialogItem& item, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const int size = parent->style()->pixelMetric(QStyle::PM_LargeIconSize);
    label->setPixmap(QIcon(QString::fromUtf8(item.text)).pixmap(size));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* CreatePushButton(const DialogItem& item, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(item.text), parent);
    button->setDefault(item.style & DialogItem::DefPushButton);
    return button;
}

QWidget* CreateControl(const DialogItem& item, QWidget* parent)
{
    switch (item.kind) {
    case DialogItem::StaticText:
        return CreateStaticText(item, parent);
    case DialogItem::PushButton:
        return CreatePushButton(item, parent);
    case DialogItem::TabControl:
        return new QTabWidget(parent);
    case DialogItem::Icon:
        return CreateIcon(item, parent);
    }
    return nullptr;
}

void SetFocusPolicy(QWidget* control, const DialogItem& item)
{
    Qt::FocusPolicy policy = Qt::ClickFocus;
    // Static text and icons never take focus. Other controls take keyboard focus only with
    // TabStop, otherwise only a click gives them focus.
    if (item.kind == DialogItem::StaticText || item.kind == DialogItem::Icon)
        policy = Qt::NoFocus;
    else if (item.style & DialogItem::TabStop)
        policy = Qt::StrongFocus;
    control->setFocusPolicy(policy);
    // The tab bar inside a tab widget gets the same policy as the widget itself.
    if (auto* tabBar = control->findChild<QTabBar*>())
        tabBar->setFocusPolicy(policy);
}

} // namespace

QFont DialogTemplate::DialogFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK KR")});
    font.setPointSize(9);
    return font;
}

QSize DialogTemplate::BaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Width per pair of letters, halved with rounding, gives the average letter width. For
    // example, 364 px / 26 = 14, and (14 + 1) / 2 = 7 px.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogTemplate::MapDialogRect(const QRect& dialogUnits, const QSize& baseUnits)
{
    return {MulDiv(dialogUnits.x(), baseUnits.width(), 4), MulDiv(dialogUnits.y(), baseUnits.height(), 8),
            MulDiv(dialogUnits.width(), baseUnits.width(), 4), MulDiv(dialogUnits.height(), baseUnits.height(), 8)};
}

void DialogTemplate::Build(QWidget* client, const QFont& font) const
{
    client->setFont(font);
    const QSize baseUnits = BaseUnits(font);
    client->setFixedSize(MapDialogRect(QRect(0, 0, cx, cy), baseUnits).size());
    for (const DialogItem& item : items) {
        QWidget* control = CreateControl(item, client);
        control->setObjectName(QString::number(item.id));
        control->setGeometry(MapDialogRect(QRect(item.x, item.y, item.cx, item.cy), baseUnits));
        SetFocusPolicy(control, item);
    }
}

} // namespace platform
