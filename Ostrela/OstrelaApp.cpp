#include "OstrelaApp.h"

#include "OstrelaDlg.h"
#include "SingleInstance.h"

#include <QFileInfo>

namespace {

QStringList CommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

// The command line is copied before QApplication takes its own options
// ("-session", "-style", ...) out of argv.
COstrelaApp::COstrelaApp(int& argc, char** argv)
    : COstrelaApp(argc, argv, CommandLine(argc, argv))
{
}

COstrelaApp::COstrelaApp(int& argc, char** argv, const QStringList& commandLine)
    : QApplication(argc, argv)
    , m_commandLine(commandLine)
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
    // It is not modal: that would block the input to the tray icon's window.
    COstrelaDlg dlg(m_commandLine);
    m_pMainWnd = &dlg;
    connect(&instance, &platform::SingleInstance::RestoreRequested, this, &COstrelaApp::RestoreMainWindow);
    connect(&dlg, &QDialog::finished, this, &QCoreApplication::quit);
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
