#pragma once

#include <QListWidget>

namespace platform {

// A list of text lines with at most one selected line. Every line is at least
// as wide as the horizontal extent that the owner sets, in pixels, so the list
// scrolls sideways over the extent even after the lines that set it are gone.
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
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int m_horizontalExtent = 0;
};

} // namespace platform
