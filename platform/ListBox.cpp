#include "ListBox.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The role under which a line keeps its measured width.
constexpr int widthRole = Qt::UserRole;

bool HasRightToLeft(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar character) {
        switch (character.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            return false;
        }
    });
}

} // namespace

// Every row has the list's row size; no line is shaped to lay out the rows.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListBox* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return m_list->RowSize(); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = m_list->ShownPart(option->text, index.data(widthRole).toReal());
    }

private:
    const ListBox* m_list;
};

ListBox::ListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::ClickFocus);
    setUniformItemSizes(true);
    setItemDelegate(new RowDelegate(this));
}

int ListBox::SelectedLine() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::SelectLine(int line)
{
    if (line < 0 || line >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(line, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(line));
}

void ListBox::AddLine(const QString& text)
{
    auto* line = new QListWidgetItem(text);
    line->setData(widthRole, QFontMetricsF(font()).horizontalAdvance(text));
    addItem(line);
}

int ListBox::WidestLine() const
{
    return qRound(WidestLineF());
}

qreal ListBox::WidestLineF() const
{
    qreal widest = 0;
    for (int line = 0; line < count(); ++line)
        widest = std::max(widest, item(line)->data(widthRole).toReal());
    return widest;
}

void ListBox::SetHorizontalExtent(int pixels)
{
    m_horizontalExtent = pixels;
    doItemsLayout();
}

// One line of text in the list's font, Latin or Hangul, with the style's
// margins around the text.
QSize ListBox::RowSize() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Ag한");
    const QSize sample = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    const int margins = sample.width() - int(std::ceil(QFontMetricsF(font()).horizontalAdvance(option.text)));
    return {std::max(m_horizontalExtent, int(std::ceil(WidestLineF())) + margins), sample.height()};
}

// A row draws only the start of its line that can reach the right edge of
// the list, with some room to spare, so that a long line costs no more to
// draw than the part of it that shows. Widths here are the characters'
// advances, not the shaped line's, hence the spare room. A line with
// right-to-left text is drawn whole, as its order on screen may differ from
// its order in the text.
QString ListBox::ShownPart(const QString& text, qreal width) const
{
    const QFontMetricsF metrics(font());
    const qreal shownWidth = horizontalScrollBar()->value() + viewport()->width() + 16 * metrics.averageCharWidth();
    if (width <= shownWidth || HasRightToLeft(text))
        return text;
    qreal advance = 0;
    qsizetype end = 0;
    for (; end < text.size() && advance <= shownWidth; ++end) {
        if (!text.at(end).isSurrogate())
            advance += metrics.horizontalAdvance(text.at(end));
    }
    if (end < text.size() && text.at(end).isLowSurrogate())
        ++end;
    return text.left(end);
}

// The view would move its current line onto a neighbour and select it there;
// a list whose selected line goes has no selected line.
void ListBox::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (currentRow() >= start && currentRow() <= end)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

} // namespace platform
