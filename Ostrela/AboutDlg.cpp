/*
 * Builds the about box from its template, then lets its OK button, which Build names by its id,
 * accept and end the dialog.
 */
#include "AboutDlg.h"

#include "DialogTemplates.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Ostrela 정보"));
    aboutDialogTemplate.Build(this, platform::DialogTemplate::DialogFont());
    connect(findChild<QPushButton*>(QString::number(IDOK)), &QPushButton::clicked, this, &QDialog::accept);
}
