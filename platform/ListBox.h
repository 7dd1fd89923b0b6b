#pragma once

#include <QListWidget>

namespace platform {

// A list of text lines with at most one selected line. Its sideways scroll
// range is the horizontal extent that the owner sets, in pixels; the lines'
// own widths do not change it, so it stays when lines go.
class ListBox : public QListWidget {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent);

    // The selected line, or -1 when no line is selected.
    int SelectedLine() const;
    // Selects the line and scrolls it into sight; -1 clears the selection.
    void SelectLine(int line);

    int HorizontalExtent() const { return m_horizontalExtent; }
    void SetHorizontalExtent(int pixels);

protected:
    void updateGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int m_horizontalExtent = 0;
};

} // namespace platform
