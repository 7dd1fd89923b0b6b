#include "ListBox.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <utility>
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

// A line that is measured in its list's font the first time its width is
// asked for: a line that comes and goes while its list is hidden is never
// measured.
class MeasuredLine : public QListWidgetItem {
public:
    explicit MeasuredLine(const QString& text)
        : QListWidgetItem(text, nullptr, UserType)
    {
    }

    QVariant data(int role) const override
    {
        if (role != widthRole)
            return QListWidgetItem::data(role);
        if (!m_width) {
            // A line taken out of its list before it was measured has no width.
            const QListWidget* list = listWidget();
            if (!list)
                return {};
            m_width = QFontMetricsF(list->font()).horizontalAdvance(text());
        }
        return *m_width;
    }

private:
    mutable std::optional<qreal> m_width;
};

} // namespace

// Every row has the list's row size; no line is shaped to lay out the rows.
// A row's text is shaped once and kept while it shows: a new line moves every
// row of a full list up by one, and the rows that stay in sight are drawn
// again from their kept shapes.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListBox* list)
        : QStyledItemDelegate(list)
        , m_list(list)
        , m_shapes(keptShapes)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return m_list->RowSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QString text = row.text;
        row.text.clear();
        const QStyle* style = m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, m_list);
        if (text.isEmpty())
            return;

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
        const QRect textRect = row.rect.adjusted(margin, 0, -margin, 0);
        const QTextLayout& shape = Shape(text, row, textRect.width());
        const int height = qCeil(shape.lineAt(0).height());
        QPalette::ColorGroup group = row.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(row.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setPen(row.palette.color(group, row.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        shape.draw(painter, QStyle::alignedRect(row.direction, row.displayAlignment,
                                                QSize(textRect.width(), height), textRect)
                                .topLeft());
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = m_list->ShownPart(option->text, index.data(widthRole).toReal());
    }

private:
    // More than the rows of a list in sight, a few times over; each keeps
    // the glyphs of the part of its line that can show.
    static constexpr int keptShapes = 32;

    const QTextLayout& Shape(const QString& text, const QStyleOptionViewItem& row, int width) const
    {
        if (row.font != m_shapesFont || row.direction != m_shapesDirection || width != m_shapesWidth) {
            m_shapes.clear();
            m_shapesFont = row.font;
            m_shapesDirection = row.direction;
            m_shapesWidth = width;
        }
        if (const QTextLayout* kept = m_shapes.object(text))
            return *kept;
        auto* shape = new QTextLayout(text, row.font);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(row.direction);
        textOption.setAlignment(QStyle::visualAlignment(row.direction, row.displayAlignment));
        shape->setTextOption(textOption);
        // Without this, a layout lets go of its glyphs after each draw and
        // shapes its text again for the next.
        shape->setCacheEnabled(true);
        shape->beginLayout();
        shape->createLine().setLineWidth(width);
        shape->endLayout();
        m_shapes.insert(text, shape);
        return *shape;
    }

    const ListBox* m_list;
    mutable QCache<QString, QTextLayout> m_shapes;
    mutable QFont m_shapesFont;
    mutable Qt::LayoutDirection m_shapesDirection = Qt::LeftToRight;
    mutable int m_shapesWidth = 0;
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
    // Scrolling lays the rows out. A hidden list is left as it is: the view
    // scrolls to its current line when it shows.
    if (isVisible())
        scrollToItem(item(line));
}

void ListBox::AddLine(const QString& text)
{
    addItem(new MeasuredLine(text));
}

int ListBox::WidestLine() const
{
    return qRound(WidestLineF());
}

qreal ListBox::WidestLineF() const
{
    if (!m_widestLine) {
        m_widestLine = 0;
        m_linesAfterWidest = count();
    }
    for (int line = count() - m_linesAfterWidest; line < count(); ++line)
        m_widestLine = std::max(*m_widestLine, item(line)->data(widthRole).toReal());
    m_linesAfterWidest = 0;
    return *m_widestLine;
}

void ListBox::SetHorizontalExtent(int pixels)
{
    m_horizontalExtent = pixels;
    doItemsLayout();
}

// Lines are added at the end and dropped from the top, so in a full list a
// new line moves every row up by one and its rows need not all be drawn again:
// the rows in sight are moved up on the window's pixels and only the new
// rows are drawn. Any other change of the rows draws the whole list.
void ListBox::doItemsLayout()
{
    const std::optional<Placement> before = std::exchange(m_placement, std::nullopt);
    if (!before || !viewport()->isVisible()) {
        QListWidget::doItemsLayout();
        m_placement = CurrentPlacement();
        return;
    }
    // Laying out the rows raises the scroll bars over the viewport, which
    // draws them and what lies under them again. With as many rows of the
    // same size in the same room as before, they stay as they were.
    const bool scrollBarsStay = before->lines == count() && before->row == RowSize() && before->box == size()
                                && before->viewport == viewport()->size();
    const auto holdScrollBars = [&](bool hold) {
        for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
            bar->parentWidget()->setAttribute(Qt::WA_UpdatesDisabled, hold && scrollBarsStay);
    };
    viewport()->setAttribute(Qt::WA_UpdatesDisabled);
    holdScrollBars(true);
    QListWidget::doItemsLayout();
    holdScrollBars(false);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    m_placement = CurrentPlacement();

    const int moved = before->lastRow - before->last.row();
    const bool onlyMovedUp = moved > 0 && before->last.isValid() && before->top.isValid()
                             && before->topRow - before->top.row() == moved && m_placement->lastRow == before->lastRow
                             && m_placement->scrolled == before->scrolled && m_placement->row == before->row;
    if (!onlyMovedUp) {
        viewport()->update();
        return;
    }
    viewport()->scroll(0, -moved * m_placement->row.height());
    // The new rows, and the room below them, where the pixels moved up came
    // from below the old last row.
    const int newRowsTop = visualRect(model()->index(count() - moved, 0)).top();
    viewport()->update(0, newRowsTop, viewport()->width(), viewport()->height() - newRowsTop);
}

ListBox::Placement ListBox::CurrentPlacement() const
{
    const QModelIndex last = model()->index(count() - 1, 0);
    return {indexAt(QPoint(0, 0)),
            indexAt(QPoint(0, 0)).row(),
            last,
            last.row(),
            QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
            RowSize(),
            count(),
            size(),
            viewport()->size()};
}

// One line of text in the list's font, Latin or Hangul, with the style's
// margins around the text.
QSize ListBox::RowSize() const
{
    if (!m_rowSample || m_rowSample->font != font()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("Ag한");
        const QSize sample = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
        m_rowSample = RowSample{font(), sample.height(),
                                sample.width() - int(std::ceil(QFontMetricsF(font()).horizontalAdvance(option.text)))};
    }
    return {std::max(m_horizontalExtent, int(std::ceil(WidestLineF())) + m_rowSample->margins), m_rowSample->height};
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

// The view looks for the row that scrolled under the pointer, and asking the
// desktop where the pointer is waits for its answer: a list that follows its
// last line would wait at every line. Only a list with the pointer over it
// can have a row under the pointer.
void ListBox::verticalScrollbarValueChanged(int value)
{
    if (viewport()->isVisible() && viewport()->underMouse())
        QListWidget::verticalScrollbarValueChanged(value);
}

// The view would move its current line onto a neighbour and select it there;
// a list whose selected line goes has no selected line.
void ListBox::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Only the widest line going makes the widest one to be found again.
    const int measured = count() - m_linesAfterWidest;
    for (int line = start; line <= end && m_widestLine; ++line) {
        if (line >= measured)
            --m_linesAfterWidest;
        else if (item(line)->data(widthRole).toReal() >= *m_widestLine)
            m_widestLine.reset();
    }
    if (currentRow() >= start && currentRow() <= end)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

void ListBox::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (end == count() - 1)
        m_linesAfterWidest += end - start + 1;
    else
        m_widestLine.reset();
    QListWidget::rowsInserted(parent, start, end);
}

void ListBox::reset()
{
    m_widestLine = 0;
    m_linesAfterWidest = count();
    QListWidget::reset();
}

} // namespace platform
