#include "ChildProcess.h"
#include "TempBroker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char* const abortOption = "--abort-with-children";

// Run as a test that starts a broker and another program, prints their
// process ids and aborts.
[[noreturn]] void AbortWithChildren()
{
    TempBroker broker;
    ChildProcess program(QStringLiteral("sleep"), {QStringLiteral("600")});
    if (!program.waitForStarted(5000))
        std::exit(2);
    std::printf("children: %lld %lld\n", broker.ProcessId(), program.processId());
    std::fflush(stdout);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
}

// Whether a process still runs; a zombie has ended and holds no files.
bool Running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() && text[state] != 'Z' && text[state] != 'X';
}

} // namespace

class SupportTest : public QObject {
    Q_OBJECT

private slots:
    void abortedTestLeavesNothingRunning();
};

// A test that aborts takes its broker and the programs it started with it, so
// ctest, which reads the test's output until nothing holds it open, goes on.
void SupportTest::abortedTestLeavesNothingRunning()
{
    int output[2];
    QVERIFY(pipe2(output, O_CLOEXEC) == 0);
    const int writeEnd = output[1];
    const pid_t self = getpid();
    // The aborted test cannot remove its temporary files; they go with this folder.
    QTemporaryDir temporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess test;
    test.setProcessEnvironment(environment);
    test.setProcessChannelMode(QProcess::ForwardedChannels);
    test.setChildProcessModifier([writeEnd, self] {
        if (dup2(writeEnd, STDOUT_FILENO) < 0 || dup2(writeEnd, STDERR_FILENO) < 0
            || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != self)
            _exit(127);
    });
    test.start(QCoreApplication::applicationFilePath(), {abortOption});
    close(writeEnd);
    const int readEnd = output[0];

    QByteArray text;
    bool endOfOutput = false;
    const QDeadlineTimer deadline(60000);
    while (!endOfOutput && !deadline.hasExpired()) {
        pollfd readable{readEnd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(readEnd, buffer, sizeof buffer);
        endOfOutput = count == 0;
        if (count > 0)
            text.append(buffer, count);
    }
    close(readEnd);
    QVERIFY(test.waitForFinished(10000));
    QCOMPARE(test.exitStatus(), QProcess::CrashExit);

    const qsizetype line = text.indexOf("children: ");
    QVERIFY2(line >= 0, text.constData());
    const QList<QByteArray> pids = text.mid(line + 10, text.indexOf('\n', line) - line - 10).split(' ');
    QCOMPARE(pids.size(), 2);
    QStringList leftRunning;
    for (const QByteArray& pid : pids) {
        if (!QTest::qWaitFor([&] { return !Running(pid.toLongLong()); }, 30000)) {
            leftRunning << QString::fromLatin1(pid);
            ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
        }
    }
    QVERIFY2(leftRunning.isEmpty(), qPrintable("left running: " + leftRunning.join(u' ')));
    QVERIFY2(endOfOutput, "the aborted test's output stayed open");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], abortOption) == 0)
        AbortWithChildren();
    SupportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SupportTest.moc"
