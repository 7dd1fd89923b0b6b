#include "MessageBox.h"

#include "DialogTemplate.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace platform {

namespace {

// Room kept free on the screen for the window manager's title bar and borders.
constexpr int decorationRoom = 64;

} // namespace

MessageBox::MessageBox(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent)
    , m_text(new QTextEdit(this))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setFont(DialogTemplate::DialogFont());

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFocusPolicy(Qt::ClickFocus);
    m_text->setPlainText(text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(m_text, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    FitText(text);
}

QString MessageBox::Text() const
{
    return m_text->toPlainText();
}

// The text gets its own width up to half the screen, and its own height up to
// what the screen has left for it once the rest of the box is placed.
void MessageBox::FitText(const QString& text)
{
    const QSize room = screen()->availableGeometry().size() - QSize(decorationRoom, decorationRoom);
    // Laid out apart from the text area, which lays its text out again at
    // every change of its own size.
    QTextDocument sample;
    sample.setDefaultFont(m_text->font());
    sample.setDefaultTextOption(m_text->document()->defaultTextOption());
    sample.setDocumentMargin(m_text->document()->documentMargin());
    sample.setPlainText(text);
    sample.setTextWidth(room.width() / 2);
    const int width = int(std::ceil(sample.idealWidth()));
    sample.setTextWidth(width);
    const int height = int(std::ceil(sample.size().height()));

    m_text->setFixedSize(width, 0);
    const int besideText = layout()->totalSizeHint().height();
    if (besideText + height <= room.height()) {
        m_text->setFixedSize(width, height);
    } else {
        // Scrolled, the text wraps beside the scroll bar within the same width.
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_text->setFixedSize(width + m_text->verticalScrollBar()->sizeHint().width(), room.height() - besideText);
    }
}

} // namespace platform
