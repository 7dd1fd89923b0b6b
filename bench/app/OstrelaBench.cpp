// Figures for the main window against a real broker: how soon a request shows,
// how fast a burst drains, and what the idle program costs. Prints, asserts nothing.

#include "OstrelaDlg.h"
#include "TempBroker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

QByteArray RequestLine(int serial)
{
    return QStringLiteral(R"({"id":"%1","timestamp":"t","correlationId":"c","request":{"title":"guide:start:Kim%1","content":"r%1"}})"
                          "\n")
        .arg(serial)
        .toUtf8();
}

// A publisher that stays connected: mosquitto_pub sending each line of its input.
struct Publisher : QProcess {
    explicit Publisher(quint16 port)
    {
        setProcessChannelMode(QProcess::ForwardedChannels);
        start("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(port), "-q", "1", "-t",
                                "server/sendMessage", "-l"});
        waitForStarted();
    }
    ~Publisher() override
    {
        closeWriteChannel();
        waitForFinished(5000);
    }
};

void WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * (values.size() - 1) + 0.5);
    return values[index];
}

// Request to status change, and a burst, in a window of this process.
void MessagePath(const TempBroker& broker)
{
    QTemporaryDir dir;
    broker.WriteSettingsFile(dir.filePath("Ostrela.ini"));
    COstrelaDlg dlg({QCoreApplication::applicationFilePath(), dir.path()});
    dlg.show();
    auto* library = dlg.findChild<QListWidget*>("105");
    WaitUntil([&] { return !library->findItems("received SUBACK", Qt::MatchContains).isEmpty(); });

    // The general list gets the request's content ("r<serial>") right after
    // the status lines are set, in the same handler call.
    auto* general = dlg.findChild<QListWidget*>("101");
    QElapsedTimer clock;
    clock.start();
    std::map<int, qint64> shownAt;
    qint64 lastShownAt = 0;
    int shown = 0;
    QObject::connect(general->model(), &QAbstractItemModel::rowsInserted, [&] {
        lastShownAt = clock.nsecsElapsed();
        ++shown;
        const QString line = general->item(general->count() - 1)->text();
        shownAt[line.mid(line.lastIndexOf(u'r') + 1).toInt()] = lastShownAt;
    });

    Publisher publisher(broker.Port());
    int serial = 0;
    for (const auto& [requests, spacingMs] : {std::pair{200, 20}, std::pair{100, 100}}) {
        std::vector<std::pair<int, qint64>> sent;
        const qint64 startAt = clock.nsecsElapsed();
        while (static_cast<int>(sent.size()) < requests) {
            const qint64 dueAt = startAt + static_cast<qint64>(sent.size()) * spacingMs * 1'000'000;
            if (clock.nsecsElapsed() >= dueAt) {
                sent.emplace_back(serial, clock.nsecsElapsed());
                publisher.write(RequestLine(serial++));
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        WaitUntil([&] { return shownAt.count(sent.back().first) > 0; });
        std::vector<double> latencies;
        for (const auto& [id, sentAt] : sent)
            latencies.push_back((shownAt[id] - sentAt) / 1e6);
        std::printf("request to status text, %d requests %d ms apart: median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                    requests, spacingMs, Percentile(latencies, 0.5), Percentile(latencies, 0.99),
                    *std::max_element(latencies.begin(), latencies.end()));
    }

    constexpr int burst = 500;
    QByteArray lines;
    for (int i = 0; i < burst; ++i)
        lines += RequestLine(serial++);
    const int before = shown;
    const qint64 sentAt = clock.nsecsElapsed();
    publisher.write(lines);
    WaitUntil([&] { return shown - before >= burst; }, 120000);
    std::printf("burst of %d requests: all shown after %.0f ms (%d shown)\n", burst,
                (lastShownAt - sentAt) / 1e6, shown - before);
    dlg.reject();
}

struct ProcessTimes {
    double cpuSeconds;
    long rssKb;
};

ProcessTimes Measure(qint64 pid)
{
    ProcessTimes times{0, 0};
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        // utime and stime are fields 14 and 15 of the whole line; 12 and 13 after ") ".
        times.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / sysconf(_SC_CLK_TCK);
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                times.rssKb = line.mid(6).trimmed().split(' ').first().toLong();
    }
    return times;
}

// The real program, idle and connected.
void IdleProgram(const TempBroker& broker)
{
    QTemporaryDir dir, sockets;
    broker.WriteSettingsFile(dir.filePath("Ostrela.ini"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", sockets.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer startUp;
    startUp.start();
    program.start(OSTRELA_EXECUTABLE, {dir.path()});
    WaitUntil([&] { return broker.Log().count("Received SUBSCRIBE from ostrela") >= 2; });
    std::printf("real program: subscribed %.0f ms after its start\n", startUp.nsecsElapsed() / 1e6);
    QThread::msleep(1000);

    constexpr int seconds = 10;
    const ProcessTimes before = Measure(program.processId());
    QThread::msleep(seconds * 1000);
    const ProcessTimes after = Measure(program.processId());
    std::printf("real program, idle and connected: %.2f s CPU per minute (%.2f %% of a core), resident %ld KiB\n",
                (after.cpuSeconds - before.cpuSeconds) * 60 / seconds,
                (after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.rssKb);
    program.terminate();
    program.waitForFinished(5000);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Ostrela");
    TempBroker broker;
    MessagePath(broker);
    IdleProgram(broker);
    return 0;
}
