#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Every program that `process` starts from now on is killed when the test
// process ends, however it ends: a test that aborts leaves nothing running to
// hold ctest's output open. The kernel sends the signal when the thread that
// started the program ends, and tests start their programs from the main
// thread. A program whose test ended before the signal was armed ends at once.
inline void EndWithThisProcess(QProcess& process)
{
    const pid_t test = getpid();
    process.setChildProcessModifier([test] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test)
            _exit(127);
    });
}

// A program that a test starts with its own environment; it is ended, if it
// still runs, when the test lets it go.
struct ChildProcess : QProcess {
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        EndWithThisProcess(*this);
        setProcessEnvironment(environment);
        setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start(program, arguments);
    }
    ~ChildProcess() override
    {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished();
        }
    }
};
