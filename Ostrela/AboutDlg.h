#pragma once

#include <QDialog>

// The about box: the program's icon, its name and version line, and "확인".
// Enter, the button, Esc and the close box end it.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);
};
