// Figures for the main window against a real broker, each printed beside a
// reference measured in the same run: the CPU one request costs whatever the
// logs hold, how soon a request shows on screen, how a burst drains, and what
// the idle program costs. Prints, asserts nothing.
//
// Run it under an X server (xvfb-run -a -s "-screen 0 1280x1024x24" OstrelaBench):
// the real program is watched on that display. With --soak it runs only the
// 60 s load of 10 KB requests at 30 per second; with --cost only the CPU
// per request; with --latency only the on-screen latency and the backlog;
// with --idle only the idle figures; with --mixed only the cost and memory of
// requests in many scripts.

#include "BenchMqttClient.h"
#include "ChildProcess.h"
#include "DialogTemplates.h"
#include "OstrelaDlg.h"
#include "ProcessFigures.h"
#include "StaticText.h"
#include "TempBroker.h"
#include "WindowPixels.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString windowTitle = QStringLiteral("Ostrela (ver 0.7.101)");

QByteArray Request(const QString& id, const QString& title, const QString& content)
{
    return QStringLiteral(R"({"id":"%1","version":"1","timestamp":"2026-12-14 09:59:00","correlationId":"c-%1",)"
                          R"("request":{"title":"%2","content":"%3"}})")
        .arg(id, title, content)
        .toUtf8();
}

// About 200 bytes in all.
QString SmallContent()
{
    return QStringLiteral("robot 3 reached ward B, corridor 2; next stop the pharmacy desk");
}

QString KoreanText(int bytes)
{
    const QString syllables = QStringLiteral("안내중대기복귀접수호출환자로봇병동약제과");
    QString text;
    for (int i = 0; i < bytes / 3; ++i)
        text += syllables[i % syllables.size()];
    return text;
}

void WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * double(values.size() - 1) + 0.5)];
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU of the GUI thread for one request, from its publication until its lines
// are added and the window has painted them, in a window of this process.
void RequestCost(const TempBroker& broker)
{
    QTemporaryDir dir;
    broker.WriteSettingsFile(dir.filePath("Ostrela.ini"));
    COstrelaDlg dlg({QCoreApplication::applicationFilePath(), dir.path()});
    dlg.show();
    auto* library = dlg.findChild<QListWidget*>("105");
    WaitUntil([&] { return !library->findItems("received SUBACK", Qt::MatchContains).isEmpty(); });

    QElapsedTimer clock;
    clock.start();
    BenchMqttClient publisher("bench-publisher", broker.Port(), clock, false);
    std::vector<QListWidget*> lists;
    for (int id = 101; id <= 105; ++id)
        lists.push_back(dlg.findChild<QListWidget*>(QString::number(id)));
    int serial = 0;

    // Every request shows the robot guiding, or, with changingState, every
    // other one shows it waiting, so that each request draws a new state text.
    const auto cost = [&](const QString& content, bool emptyLists, bool changingState = false) {
        std::vector<double> costs;
        for (int i = 0; i < 30; ++i) {
            if (emptyLists) {
                for (QListWidget* list : lists)
                    list->clear();
            }
            QCoreApplication::processEvents();
            QSignalSpy added(lists[0]->model(), &QAbstractItemModel::rowsInserted);
            const double before = ThreadCpuMs();
            const QString title = changingState && i % 2 == 1 ? QStringLiteral("idle") : QStringLiteral("guide:start:Kim");
            publisher.Publish(Request(QStringLiteral("cost-%1").arg(serial++), title, content));
            added.wait(10000);
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
            costs.push_back(ThreadCpuMs() - before);
        }
        return costs;
    };
    const auto print = [](const char* name, const std::vector<double>& costs) {
        std::printf("  %-58s median %6.2f ms, p90 %6.2f ms, max %6.2f ms\n", name, Percentile(costs, 0.5),
                    Percentile(costs, 0.9), *std::max_element(costs.begin(), costs.end()));
    };

    std::printf("CPU of the GUI thread per request, publish to lines painted, in a window of this process\n"
                "drawn off screen (30 requests each):\n");
    const std::vector<double> smallEmpty = cost(SmallContent(), true);
    const std::vector<double> koreanEmpty = cost(KoreanText(10 * 1024), true);

    QElapsedTimer filling;
    filling.start();
    const std::string longLine = KoreanText(3 * 1024).toStdString();
    for (int type = 0; type <= 4; ++type) {
        for (int line = 0; line < 100; ++line)
            dlg.OnLog(type, longLine);
    }
    QCoreApplication::processEvents();
    const double fillMs = filling.nsecsElapsed() / 1e6;

    const std::vector<double> smallFull = cost(SmallContent(), false);
    const std::vector<double> koreanFull = cost(KoreanText(10 * 1024), false);
    const std::vector<double> changingFull = cost(SmallContent(), false, true);
    print("small request (200 bytes), empty lists", smallEmpty);
    print("small request, five lists full of 1024-character Korean lines", smallFull);
    print("10 KB Korean request, empty lists", koreanEmpty);
    print("10 KB Korean request, full lists", koreanFull);
    print("small request that changes the robot state, full lists", changingFull);
    std::printf("  (filling the five lists with 500 such lines took %.0f ms)\n", fillMs);

    // The longest lines a list keeps whole.
    const long residentBefore = ResidentKiB(QCoreApplication::applicationPid());
    const std::string longestLine = QStringLiteral("ward 7 병동 ").repeated(6554).left(65536).toStdString();
    for (int type = 0; type <= 4; ++type) {
        for (int line = 0; line < 100; ++line)
            dlg.OnLog(type, longestLine);
    }
    QCoreApplication::processEvents();
    const long residentFull = ResidentKiB(QCoreApplication::applicationPid());
    print("small request, five lists full of 64 K-character lines", cost(SmallContent(), false));
    std::printf("  (resident memory %ld KiB with the lists above, %ld KiB with five lists full of 64 K-character "
                "lines: %+ld KiB)\n",
                residentBefore, residentFull, residentFull - residentBefore);
    dlg.reject();
}

// The real program on the benchmark's X display, with a settings folder and
// a runtime folder of its own.
class RealProgram {
public:
    explicit RealProgram(const std::function<void(const QString& iniPath)>& writeSettings)
    {
        writeSettings(m_settings.filePath("Ostrela.ini"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
        m_process = std::make_unique<ChildProcess>(OSTRELA_EXECUTABLE, QStringList{m_settings.path()}, environment);
    }

    qint64 Pid() const { return m_process->processId(); }

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_runtime;
    std::unique_ptr<ChildProcess> m_process;
};

// Waits until the program has subscribed: a new SUBSCRIBE line in the broker's
// log, whoever subscribed before it.
bool WaitForSubscription(const TempBroker& broker, qsizetype subscriptionsBefore)
{
    const QDeadlineTimer deadline(30000);
    while (broker.Log().count("Received SUBSCRIBE from ostrela") <= subscriptionsBefore) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A band of pixel rows through the middle of the robot state text (1005), in
// the main window's coordinates: the template laid out in the dialog font,
// below the menu bar.
QRect RobotStateBand()
{
    QWidget client;
    ostrelaDialogTemplate.Build(&client, platform::DialogTemplate::DialogFont());
    QMenuBar menuBar;
    menuBar.addMenu(QStringLiteral("프로그램"));
    const QRect state = client.findChild<QWidget*>(QString::number(IDC_ROBOT_STATE))->geometry();
    return QRect(state.left() + 1, state.center().y() - 4, state.width() - 2, 9)
        .translated(0, menuBar.sizeHint().height());
}

void ScreenLatency(const TempBroker& broker, WindowPixels& screen)
{
    QElapsedTimer clock;
    clock.start();
    const qsizetype subscriptions = broker.Log().count("Received SUBSCRIBE from ostrela");
    RealProgram program([&](const QString& path) { broker.WriteSettingsFile(path); });
    double shownMs = -1;
    const QDeadlineTimer deadline(30000);
    while (shownMs < 0 && !deadline.hasExpired()) {
        if (screen.FindWindow(windowTitle))
            shownMs = clock.nsecsElapsed() / 1e6;
        QThread::msleep(2);
    }
    const bool subscribed = WaitForSubscription(broker, subscriptions);
    std::printf("real program start-up: window shown after %.0f ms, subscribed after %.0f ms%s\n", shownMs,
                clock.nsecsElapsed() / 1e6, subscribed ? "" : " (NOT subscribed)");
    if (shownMs < 0 || !subscribed)
        return;

    BenchMqttClient publisher("bench-publisher", broker.Port(), clock, false);
    BenchMqttClient reference("bench-reference", broker.Port(), clock, true);
    const QRect band = RobotStateBand();
    int serial = 0;
    const auto publish = [&](const QString& title) {
        const QString id = QStringLiteral("pix-%1").arg(serial++);
        const qint64 sentAt = clock.nsecsElapsed();
        publisher.Publish(Request(id, title, QStringLiteral("content %1").arg(id)));
        return std::pair{id.toStdString(), sentAt};
    };
    // What the band shows for each robot state.
    const auto settled = [&](const QString& title) {
        publish(title);
        QThread::msleep(400);
        return screen.Grab(band);
    };
    const QByteArray guiding = settled("guide:start:Kim");
    const QByteArray waiting = settled("idle");
    const QByteArray returning = settled("return");
    if (guiding.isEmpty() || guiding == waiting || waiting == returning) {
        std::printf("request to pixels: the robot state text could not be told apart in the window\n");
        return;
    }
    // Which robot state the band shows: the nearest of the three, when the
    // band is close to it (antialiasing may differ by a few pixels).
    const QByteArray* states[] = {&guiding, &waiting, &returning};
    const auto showing = [&](const QByteArray& pixels) {
        int nearest = -1;
        qsizetype nearestDifference = pixels.size() / 10;
        for (int state = 0; state < 3 && pixels.size() == states[state]->size(); ++state) {
            qsizetype difference = 0;
            for (qsizetype i = 0; i < pixels.size(); ++i)
                difference += pixels[i] != (*states[state])[i];
            if (difference < nearestDifference) {
                nearest = state;
                nearestDifference = difference;
            }
        }
        return nearest;
    };
    const auto waitForPixels = [&](int state) {
        const QDeadlineTimer timeout(5000);
        while (showing(screen.Grab(band)) != state) {
            if (timeout.hasExpired())
                return qint64(-1);
            QThread::usleep(200);
        }
        return clock.nsecsElapsed();
    };

    constexpr int requests = 200;
    std::vector<double> shown;
    std::vector<double> arrived;
    for (int i = 0; i < requests; ++i) {
        const bool guide = i % 2 == 0;
        const auto [id, sentAt] = publish(guide ? "guide:start:Kim" : "idle");
        const qint64 shownAt = waitForPixels(guide ? 0 : 1);
        if (shownAt >= 0)
            shown.push_back((shownAt - sentAt) / 1e6);
        const qint64 arrivedAt = reference.ArrivedAt(id);
        if (arrivedAt >= 0)
            arrived.push_back((arrivedAt - sentAt) / 1e6);
        // 100 to 130 ms apart, so the requests meet the 30 ms poll at every phase.
        const qint64 nextAt = sentAt + (100 + QRandomGenerator::global()->bounded(31)) * qint64(1'000'000);
        QThread::usleep(ulong(std::max<qint64>(0, nextAt - clock.nsecsElapsed()) / 1000));
    }
    std::printf("request published to status pixels on screen, %d requests 100-130 ms apart (%zu seen):\n"
                "  real program:          p50 %6.1f ms, p99 %6.1f ms, max %6.1f ms\n"
                "  plain subscriber:      p50 %6.1f ms, p99 %6.1f ms, max %6.1f ms\n"
                "  design floor (uniform wait for the 30 ms poll): mean 15 ms, p99 about 30 ms\n",
                requests, shown.size(), Percentile(shown, 0.5), Percentile(shown, 0.99),
                shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end()), Percentile(arrived, 0.5),
                Percentile(arrived, 0.99), arrived.empty() ? 0 : *std::max_element(arrived.begin(), arrived.end()));

    // Faster than one request per poll: the queue grows, and the figure is how
    // long it takes to drain, not how long one request takes.
    constexpr int burst = 200;
    qint64 firstSentAt = clock.nsecsElapsed();
    std::pair<std::string, qint64> last;
    for (int i = 0; i < burst; ++i) {
        last = publish(i == burst - 1 ? "return" : i % 2 == 0 ? "guide:start:Kim" : "idle");
        if (i == 0)
            firstSentAt = last.second;
        QThread::msleep(20);
    }
    const qint64 lastShownAt = waitForPixels(2);
    const qint64 lastArrivedAt = reference.ArrivedAt(last.first);
    std::printf("backlog (not latency): %d requests at 50/s, above the design rate of one per 30 ms poll:\n"
                "  real program:          the last showed %.0f ms after it was sent; drained at %.1f requests/s\n"
                "  plain subscriber:      the last arrived %.1f ms after it was sent\n",
                burst, lastShownAt < 0 ? -1.0 : (lastShownAt - last.second) / 1e6,
                lastShownAt < 0 ? 0.0 : burst * 1e9 / double(lastShownAt - firstSentAt),
                lastArrivedAt < 0 ? -1.0 : (lastArrivedAt - last.second) / 1e6);
}

// What the minimal program needs to show the receive-status line as the real
// program does: the font the line is drawn in, once fitted to its box, and
// the box's size.
QStringList ClockLabelArguments()
{
    QWidget client;
    ostrelaDialogTemplate.Build(&client, platform::DialogTemplate::DialogFont());
    auto* line = client.findChild<platform::StaticText*>(QString::number(IDC_RECEIVE_STATUS));
    QFont font = platform::DialogTemplate::DialogFont();
    font.setPixelSize(24);
    line->setFont(font);
    line->setText(QStringLiteral("last receive: 09:59:00 (59)"));
    const QFont drawn = line->DrawingFont();
    return {"--clock-label", drawn.toString(), drawn.families().join(u'\n'), QString::number(line->width()),
            QString::number(line->height())};
}

// The real program, connected and with its broker down, beside the minimal
// Qt program and that program doing what the real one must do in any case:
// change a line of text every second, and while the broker is down also read
// the settings file on every poll. All idle over the same seconds.
void IdleCost(const TempBroker& broker)
{
    const qsizetype subscriptions = broker.Log().count("Received SUBSCRIBE from ostrela");
    RealProgram connected([&](const QString& path) { broker.WriteSettingsFile(path); });
    QTemporaryDir downSettings;
    const QString downIni = downSettings.filePath("Ostrela.ini");
    RealProgram brokerDown([&](const QString& path) {
        TempBroker gone;
        gone.WriteSettingsFile(path);
        gone.WriteSettingsFile(downIni);
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    ChildProcess minimal(MINIMAL_QT_EXECUTABLE, {}, environment);
    const QStringList clockArguments = ClockLabelArguments();
    ChildProcess clockLabel(MINIMAL_QT_EXECUTABLE, clockArguments, environment);
    ChildProcess clockLabelAndFile(MINIMAL_QT_EXECUTABLE, clockArguments + QStringList{"--read-file", downIni},
                                   environment);
    WaitForSubscription(broker, subscriptions);
    QThread::msleep(3000);

    constexpr int seconds = 60;
    constexpr int count = 5;
    const qint64 pids[count] = {minimal.processId(), clockLabel.processId(), clockLabelAndFile.processId(),
                                connected.Pid(), brokerDown.Pid()};
    qint64 before[count];
    for (int i = 0; i < count; ++i)
        before[i] = ProcessCpuNs(pids[i]);
    QThread::sleep(seconds);
    const char* const names[count] = {"minimal Qt program, one 30 ms timer:", "the same, a text changed every 1 s:",
                                      "the same, also reading a file per tick:", "real program, connected:",
                                      "real program, broker down:"};
    std::printf("idle, %d s, whole process (all threads), on the X display:\n", seconds);
    double percent[count];
    for (int i = 0; i < count; ++i) {
        percent[i] = double(ProcessCpuNs(pids[i]) - before[i]) / (seconds * 1e7);
        if (i == 0) {
            std::printf("  %-41s %5.2f %% of a core,         resident %6ld KiB\n", names[i], percent[i],
                        ResidentKiB(pids[i]));
        } else {
            std::printf("  %-41s %5.2f %% of a core (%.2fx), resident %6ld KiB\n", names[i], percent[i],
                        percent[i] / percent[0], ResidentKiB(pids[i]));
        }
    }
    std::printf("  real program beside the minimal one doing what it must: connected %.2fx the text line,"
                " broker down %.2fx the text line and file\n",
                percent[3] / percent[1], percent[4] / percent[2]);
}

// 10 KB Korean requests at 30 per second for 60 s: are they taken in as fast
// as they come, at what CPU, and does the broker drop any.
void Soak(const TempBroker& broker)
{
    const qsizetype subscriptions = broker.Log().count("Received SUBSCRIBE from ostrela");
    RealProgram program([&](const QString& path) { broker.WriteSettingsFile(path); });
    if (!WaitForSubscription(broker, subscriptions)) {
        std::printf("soak: the program did not subscribe\n");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    BenchMqttClient publisher("bench-publisher", broker.Port(), clock, false);
    const QString content = KoreanText(10 * 1024);
    constexpr int seconds = 60;
    constexpr int rate = 30;
    const qint64 cpuBefore = ProcessCpuNs(program.Pid());
    const qsizetype acksBefore = broker.Log().count("Received PUBACK from ostrela");
    for (int i = 0; i < seconds * rate; ++i) {
        publisher.Publish(Request(QStringLiteral("soak-%1").arg(i), "guide:start:Kim", content));
        const qint64 dueAt = qint64(i + 1) * 1'000'000'000 / rate;
        QThread::usleep(ulong(std::max<qint64>(0, dueAt - clock.nsecsElapsed()) / 1000));
    }
    const double cpuPercent = double(ProcessCpuNs(program.Pid()) - cpuBefore) / (clock.nsecsElapsed() / 100.0);
    const qsizetype taken = broker.Log().count("Received PUBACK from ostrela") - acksBefore;
    QThread::sleep(5);
    const QString log = broker.Log();
    std::printf("soak: %d requests of 10 KB Korean text at %d/s for %d s:\n"
                "  taken in while sending: %lld (%.1f/s), after 5 s more: %lld; CPU %.1f %% of a core; "
                "broker %s\n",
                seconds * rate, rate, seconds, static_cast<long long>(taken), double(taken) / seconds,
                static_cast<long long>(log.count("Received PUBACK from ostrela") - acksBefore), cpuPercent,
                log.contains("Outgoing messages are being dropped") ? "DROPPED messages" : "dropped nothing");
}


// Text of many scripts: code points drawn at random from the letters of
// many scripts, symbols and emoji, in the same order on every run.
class MixedScriptText {
public:
    QString Next(int characters)
    {
        static constexpr std::pair<char32_t, char32_t> ranges[] = {
            {0x0100, 0x024F}, {0x0370, 0x03FF}, {0x0400, 0x04FF}, {0x0531, 0x0587}, {0x05D0, 0x05EA},
            {0x0620, 0x064A}, {0x0904, 0x0939}, {0x0985, 0x09B9}, {0x0E01, 0x0E30}, {0x10A0, 0x10FA},
            {0x1100, 0x11FF}, {0x1200, 0x135A}, {0x13A0, 0x13F4}, {0x2190, 0x23FF}, {0x3041, 0x3096},
            {0x30A1, 0x30FA}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0x1F300, 0x1F64F}, {0x1D400, 0x1D7FF},
        };
        QString text;
        for (int i = 0; i < characters; ++i) {
            const auto [first, last] = ranges[m_random.bounded(int(std::size(ranges)))];
            const char32_t codePoint = first + m_random.bounded(int(last - first + 1));
            text += QString::fromUcs4(&codePoint, 1);
        }
        return text;
    }

private:
    QRandomGenerator m_random{20261214};
};

// Requests whose title and content are in many scripts, at 3 per second, to
// the real program and to the minimal Qt program showing the same texts in
// the same fonts: CPU per request and resident memory over time. First the
// titles show no status, so the logs alone draw the texts; then they name a
// guided person, whom the robot detail line shows too.
void MixedScripts(const TempBroker& broker)
{
    const qsizetype subscriptions = broker.Log().count("Received SUBSCRIBE from ostrela");
    RealProgram program([&](const QString& path) { broker.WriteSettingsFile(path); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess minimal;
    minimal.setProcessEnvironment(environment);
    minimal.setProcessChannelMode(QProcess::ForwardedChannels);
    const QFont font = platform::DialogTemplate::DialogFont();
    minimal.start(MINIMAL_QT_EXECUTABLE, {"--requests", font.toString(), font.families().join(u'\n')});
    if (!WaitForSubscription(broker, subscriptions) || !minimal.waitForStarted()) {
        std::printf("mixed scripts: the programs did not start\n");
        return;
    }
    QThread::msleep(2000);
    QElapsedTimer clock;
    clock.start();
    BenchMqttClient publisher("bench-publisher", broker.Port(), clock, false);
    MixedScriptText text;
    constexpr int rate = 3;
    constexpr int reportEvery = 30;
    const qint64 pids[] = {program.Pid(), minimal.processId()};
    int serial = 0;
    // Requests at the rate for the seconds, whose titles begin with the words.
    const auto run = [&](const QString& titleWords, int seconds) {
        qint64 cpuBefore[2];
        for (int i = 0; i < 2; ++i)
            cpuBefore[i] = ProcessCpuNs(pids[i]);
        const qint64 startedAt = clock.nsecsElapsed();
        for (int i = 0; i < seconds * rate; ++i) {
            const QByteArray payload = Request(QStringLiteral("mixed-%1").arg(serial++), titleWords + text.Next(20),
                                               text.Next(200));
            publisher.Publish(payload);
            minimal.write(payload + '\n');
            minimal.waitForBytesWritten(1000);
            const qint64 dueAt = startedAt + qint64(i + 1) * 1'000'000'000 / rate;
            QThread::usleep(ulong(std::max<qint64>(0, dueAt - clock.nsecsElapsed()) / 1000));
            if ((i + 1) % (reportEvery * rate) == 0) {
                double perRequest[2];
                for (int p = 0; p < 2; ++p)
                    perRequest[p] = double(ProcessCpuNs(pids[p]) - cpuBefore[p]) / 1e6 / (i + 1);
                std::printf("  %5lld  %9.2f ms/req %9ld KiB    %9.2f ms/req %9ld KiB\n",
                            static_cast<long long>(clock.elapsed() / 1000), perRequest[0], ResidentKiB(pids[0]),
                            perRequest[1], ResidentKiB(pids[1]));
            }
        }
    };
    std::printf("requests in many scripts (20 random characters of title, 200 of content) at %d/s, whole process;\n"
                "CPU per request over each part, resident memory:\n"
                "  %5s  %-32s %-32s\n  %5d  %15s %9ld KiB    %15s %9ld KiB\n",
                rate, "s", "real program", "minimal Qt program, same texts", 0, "", ResidentKiB(pids[0]), "",
                ResidentKiB(pids[1]));
    std::printf("  titles that show no status (the logs only), 120 s:\n");
    run(QString(), 120);
    std::printf("  titles that show a guided person's name in many scripts, 120 s:\n");
    run(QStringLiteral("guide:start:"), 120);
    minimal.closeWriteChannel();
    minimal.terminate();
    minimal.waitForFinished(5000);
}

} // namespace

int main(int argc, char** argv)
{
    // The benchmark's own window draws off screen; the real program draws on
    // the X display, where the benchmark reads its pixels.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Ostrela");
    setvbuf(stdout, nullptr, _IOLBF, 0);
    TempBroker broker;
    WindowPixels screen;
    if (!screen.HasDisplay()) {
        std::printf("no X display: run under xvfb-run\n");
        return 1;
    }
    if (app.arguments().contains("--soak")) {
        Soak(broker);
        return 0;
    }
    if (app.arguments().contains("--latency")) {
        ScreenLatency(broker, screen);
        return 0;
    }
    if (app.arguments().contains("--idle")) {
        IdleCost(broker);
        return 0;
    }
    if (app.arguments().contains("--cost")) {
        RequestCost(broker);
        return 0;
    }
    if (app.arguments().contains("--mixed")) {
        MixedScripts(broker);
        return 0;
    }
    RequestCost(broker);
    ScreenLatency(broker, screen);
    IdleCost(broker);
    MixedScripts(broker);
    return 0;
}
