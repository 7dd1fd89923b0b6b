#include "OstrelaApp.h"

#include "OstrelaDlg.h"
#include "SingleInstance.h"

#include <QFileInfo>

COstrelaApp::COstrelaApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QFileInfo(applicationFilePath()).completeBaseName());
    // Only the dialog's end ends the program; it may be hidden in the tray
    // while a message box of its own closes.
    setQuitOnLastWindowClosed(false);
}

bool COstrelaApp::InitInstance()
{
    platform::SingleInstance instance(applicationName());
    if (instance.NotifyRunning())
        return false;
    instance.Listen();

    // The dialog runs until it ends; hiding it into the tray does not end it.
    COstrelaDlg dlg(arguments());
    m_pMainWnd = &dlg;
    connect(&instance, &platform::SingleInstance::RestoreRequested, this, &COstrelaApp::RestoreMainWindow);
    connect(&dlg, &QDialog::finished, this, &QCoreApplication::quit);
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    exec();
    m_pMainWnd = nullptr;
    return false;
}

// A minimised window is restored; a hidden or normal one is left as it is.
void COstrelaApp::RestoreMainWindow()
{
    if (m_pMainWnd && m_pMainWnd->isVisible() && m_pMainWnd->isMinimized())
        m_pMainWnd->showNormal();
}
