#include "ListBox.h"

#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

class ExtentDelegate : public QStyledItemDelegate {
public:
    explicit ExtentDelegate(ListBox* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {std::max(size.width(), m_list->HorizontalExtent()), size.height()};
    }

private:
    const ListBox* m_list;
};

} // namespace

ListBox::ListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::ClickFocus);
    setItemDelegate(new ExtentDelegate(this));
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
    doItemsLayout();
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
