#pragma once

#include <QApplication>
#include <QStringList>

class COstrelaDlg;

// The application object: makes sure one instance per user shows the window,
// then runs the main dialog until it ends.
class COstrelaApp : public QApplication {
    Q_OBJECT

public:
    // The application name is the executable's file name without its extension.
    COstrelaApp(int& argc, char** argv);

    // Runs the program; false, always, when it is time to end the process.
    bool InitInstance();

private:
    COstrelaApp(int& argc, char** argv, const QStringList& commandLine);
    void RestoreMainWindow();

    // The command line as the program received it.
    const QStringList m_commandLine;

    COstrelaDlg* m_pMainWnd = nullptr;
};
