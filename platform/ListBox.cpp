#include "ListBox.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <utility>
#include <cmath>
#include <memory>

namespace platform {

namespace {

// The roles under which a line keeps its measured width and the text its row
// shows.
constexpr int widthRole = Qt::UserRole;
constexpr int rowTextRole = Qt::UserRole + 1;

// A line break shows as this mark, so that a line of several lines shows all
// of its text on its one row.
constexpr char16_t lineBreakMark = u'\u23CE';

bool IsLineBreak(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

// The text with each line break, CR LF included, as one mark.
QString RowText(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), IsLineBreak))
        return text;
    QString row;
    row.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLineBreak(text[i])) {
            row += text[i];
            continue;
        }
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        row += QChar(lineBreakMark);
    }
    return row;
}

// How a text's characters are placed on screen: in their order in the text,
// or with some of them right to left, or embedded or isolated by direction
// controls.
enum class TextOrder { LeftToRight, Mixed, Embedded };

// The direction of the character that ends just before the position.
QChar::Direction DirectionBefore(const QString& text, qsizetype position)
{
    if (position >= 2 && text.at(position - 1).isLowSurrogate() && text.at(position - 2).isHighSurrogate())
        return QChar::direction(QChar::surrogateToUcs4(text.at(position - 2), text.at(position - 1)));
    return text.at(position - 1).direction();
}

TextOrder OrderOf(const QString& text)
{
    TextOrder order = TextOrder::LeftToRight;
    for (qsizetype end = 1; end <= text.size(); ++end) {
        switch (DirectionBefore(text, end)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            order = TextOrder::Mixed;
            break;
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return TextOrder::Embedded;
        default:
            break;
        }
    }
    return order;
}

// The first end of a whole character (a letter with its marks, a syllable of
// jamo, a pair of surrogates) at or after the position; only the text near
// the position is looked at.
qsizetype CharacterEnd(const QString& text, qsizetype position)
{
    if (position >= text.size())
        return text.size();
    const qsizetype from = std::max<qsizetype>(0, position - 32);
    const qsizetype to = std::min(text.size(), position + 64);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    characters.setPosition(position - from);
    if (!characters.isAtBoundary())
        characters.toNextBoundary();
    return characters.position() < 0 ? to : from + characters.position();
}

// A row's text shaped on one line, as the row draws it: tabs at the
// layout's tab stops, trailing blanks counted in its width.
class RowShape : public QTextLayout {
public:
    RowShape(const QString& text, const QFont& font, Qt::LayoutDirection direction)
        : QTextLayout(text, font)
    {
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(direction);
        textOption.setFlags(QTextOption::IncludeTrailingSpaces);
        setTextOption(textOption);
        // Without this, a layout lets go of its glyphs after each draw and
        // shapes its text again for the next.
        setCacheEnabled(true);
        beginLayout();
        createLine();
        endLayout();
    }

    qreal Width() const { return lineAt(0).naturalTextWidth(); }
};

// A line that is measured in its list's font the first time its width is
// asked for: a line that comes and goes while its list is hidden is never
// measured.
class MeasuredLine : public QListWidgetItem {
public:
    explicit MeasuredLine(const QString& text)
        : QListWidgetItem(text, nullptr, UserType)
    {
    }

    // A line with line breaks has its row text made when it is drawn, so
    // that it is not held twice.
    QVariant data(int role) const override
    {
        if (role == rowTextRole)
            return RowText(text());
        if (role != widthRole)
            return QListWidgetItem::data(role);
        if (!m_width) {
            // A line taken out of its list before it was measured has no width.
            const QListWidget* list = listWidget();
            if (!list)
                return {};
            m_width = RowShape(RowText(text()), list->font(), list->layoutDirection()).Width();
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
        , m_shapes(keptCharacters)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return m_list->RowSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        row.text.clear();
        const QStyle* style = m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, m_list);
        const QString text = index.data(rowTextRole).toString();
        if (text.isEmpty())
            return;

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
        const QRect textRect = row.rect.adjusted(margin, 0, -margin, 0);
        // How far into the line the list's right edge is, with room to spare.
        const qreal shownWidth = m_list->viewport()->width() - textRect.left()
                                 + spareCharacters * QFontMetricsF(row.font).averageCharWidth();
        const RowShape& shape = Shape(text, index.data(widthRole).toReal(), shownWidth, row);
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

private:
    // Past the right edge, where a cut can change how the text before it is
    // shaped: a letter's form, the space between two letters.
    static constexpr int spareCharacters = 16;
    // The characters of the lines whose shapes are kept: a list in sight of
    // the longest lines, with each line counted as at least a long line's
    // part, so that a few hundred shapes at most are kept. Each keeps the
    // glyphs of the part of its line that can show.
    static constexpr qsizetype keptCharacters = 1 << 20;
    static constexpr qsizetype minimumCost = 4096;

    // A row's shape is kept under its whole text, and serves as long as it
    // reaches the list's right edge.
    const RowShape& Shape(const QString& text, qreal width, qreal shownWidth, const QStyleOptionViewItem& row) const
    {
        if (row.font != m_shapesFont || row.direction != m_shapesDirection || m_list->m_wholeLines) {
            m_shapes.clear();
            m_shapesFont = row.font;
            m_shapesDirection = row.direction;
        }
        if (const RowShape* kept = m_shapes.object(text);
            kept && (kept->text().size() == text.size() || kept->Width() > shownWidth))
            return *kept;
        std::unique_ptr<RowShape> shape = ShownPart(text, width, shownWidth, row);
        const qsizetype cost = std::clamp<qsizetype>(text.size(), minimumCost, keptCharacters);
        RowShape& kept = *shape;
        m_shapes.insert(text, shape.release(), cost);
        return kept;
    }

    // A row draws only the start of its line that can reach the right edge
    // of the list, so that a long line costs no more to shape and draw than
    // the part of it that shows. The part is found on the shaped text, whose
    // glyphs may be far narrower than its characters one by one (letters that
    // join, marks over letters). It ends on a whole character some room past
    // the edge, so that what shows is shaped as in the whole line; text right
    // to left must also be placed as in the whole line: a part then ends
    // after a letter written left to right, and a line that embeds or
    // isolates text by direction controls is drawn whole.
    std::unique_ptr<RowShape> ShownPart(const QString& text, qreal width, qreal shownWidth,
                                        const QStyleOptionViewItem& row) const
    {
        const auto shape = [&](qsizetype end) {
            return std::make_unique<RowShape>(text.left(end), row.font, row.direction);
        };
        if (width <= shownWidth || m_list->m_wholeLines)
            return shape(text.size());
        const TextOrder order = OrderOf(text);
        if (order == TextOrder::Embedded)
            return shape(text.size());
        const auto partEnd = [&](qsizetype position) {
            if (order == TextOrder::Mixed) {
                while (position < text.size()
                       && (position == 0 || text.at(position - 1).isHighSurrogate()
                           || DirectionBefore(text, position) != QChar::DirL))
                    ++position;
            }
            return CharacterEnd(text, position);
        };
        // A first part of as many characters as fill the room on average in
        // this line, longer for as long as it falls short of it; then the
        // part that ends with the character at the room's end.
        qsizetype end = partEnd(qsizetype(std::ceil(shownWidth * text.size() / width)));
        for (;;) {
            if (end >= text.size())
                return shape(text.size());
            std::unique_ptr<RowShape> part = shape(end);
            const qreal partWidth = part->Width();
            if (partWidth > shownWidth) {
                const qsizetype tight = partEnd(part->lineAt(0).xToCursor(shownWidth, QTextLine::CursorOnCharacter) + 1);
                return tight < end ? shape(tight) : std::move(part);
            }
            end = partEnd(end + qsizetype(std::ceil((shownWidth - partWidth) * end / std::max(partWidth, 1.0))) + 1);
        }
    }

    const ListBox* m_list;
    mutable QCache<QString, RowShape> m_shapes;
    mutable QFont m_shapesFont;
    mutable Qt::LayoutDirection m_shapesDirection = Qt::LeftToRight;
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
