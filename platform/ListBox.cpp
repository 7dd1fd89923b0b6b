#include "ListBox.h"

#include <QScrollBar>

#include <algorithm>

namespace platform {

ListBox::ListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::ClickFocus);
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

void ListBox::SetHorizontalExtent(int pixels)
{
    m_horizontalExtent = pixels;
    updateGeometries();
}

void ListBox::updateGeometries()
{
    QListWidget::updateGeometries();
    horizontalScrollBar()->setRange(0, std::max(0, m_horizontalExtent - viewport()->width()));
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
