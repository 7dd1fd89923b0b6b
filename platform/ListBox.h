#pragma once

#include <QListWidget>
#include <QPersistentModelIndex>

#include <optional>

namespace platform {

// A list of text lines with at most one selected line. A line is measured
// once, when its width is first needed, and keeps its width. Every row is
// laid out as wide as the horizontal extent that the owner sets, in pixels,
// or as the widest line when that is wider, so the list scrolls sideways over
// the extent even after the lines that set it are gone, and no row is
// measured again.
class ListBox : public QListWidget {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent);

    // The selected line, or -1 when no line is selected.
    int SelectedLine() const;
    // Selects the line and scrolls it into sight; -1 clears the selection.
    void SelectLine(int line);

    // Adds a line at the end; it is measured in the list's font when its
    // width is first needed.
    void AddLine(const QString& text);
    // The width of the widest line the list holds, in pixels; 0 when empty.
    int WidestLine() const;

    int HorizontalExtent() const { return m_horizontalExtent; }
    void SetHorizontalExtent(int pixels);

    // For tests: every line is drawn whole and shaped anew for each draw,
    // the drawing that the list's shortcuts must match pixel for pixel.
    void DrawWholeLines() { m_wholeLines = true; }

    void doItemsLayout() override;
    void reset() override;

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    friend class RowDelegate;
    QSize RowSize() const;
    qreal WidestLineF() const;

    int m_horizontalExtent = 0;
    bool m_wholeLines = false;
    // The width of the widest line but the last m_linesAfterWidest ones,
    // which are measured when it is next asked for; none while it must be
    // found again, after the widest line went.
    mutable std::optional<qreal> m_widestLine = 0;
    mutable int m_linesAfterWidest = 0;
    // A row's height and the style's margins beside its text, for the font.
    struct RowSample {
        QFont font;
        int height = 0;
        int margins = 0;
    };
    mutable std::optional<RowSample> m_rowSample;

    // Where the rows were after a layout, to tell whether the next layout
    // only moved them up (the first row in sight and the last row) and left
    // the scroll bars as they were.
    struct Placement {
        QPersistentModelIndex top;
        int topRow = 0;
        QPersistentModelIndex last;
        int lastRow = 0;
        QPoint scrolled;
        QSize row;
        // What the scroll bars are set from.
        int lines = 0;
        QSize box;
        QSize viewport;
    };
    Placement CurrentPlacement() const;
    std::optional<Placement> m_placement;
};

} // namespace platform
