/*
 * Runs CRobotMqttService against a TempBroker on loopback. A RecordingOwner supplies settings and
 * records log lines, setting questions, defaults and passed-on messages, and a FakeClock supplies
 * the tick count that the service's waits are measured by. Session ties these together and stops
 * the service when it is destroyed. PollUntil pumps the event loop and Poll until a condition
 * holds, while some tests call Poll directly to step the fake clock one tick at a time. The tests
 * cover the connect sequence, logging and passing on of payloads, owner exceptions, reconnecting
 * after a lost link, the reconnect wait across tick wrap, loop steps without socket events,
 * publishing, and a clean disconnect.
 */
#include "ChildProcess.h"
#include "FakeClock.h"
#include "RecordingOwner.h"
#include "RobotMqttService.h"
#include "TempBroker.h"

#include <json/reader.h>
#include <json/value.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <climits>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace {

// This prefix comes before every setting key the service asks the owner for, as in
// "RobotMqttService/port".
const char* const section = "RobotMqttService/";

// A loopback port with nothing listening on it.
quint16 UnusedPort()
{
    // Port 0 lets the system pick a free port. The server closes when probe goes out of scope, so
    // the returned port is free and nothing listens on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// This process's socket connected to the port, or -1.
int SocketTo(quint16 port)
{
    // Scans descriptors 0 to 1023 and returns the first IPv4 socket whose peer port matches.
    // getpeername fails for closed descriptors and for ones that are not connected sockets, so
    // those are skipped.
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET
            && ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

// Waits until the socket has something to read, and leaves it there.
bool WaitReadable(int socket)
{
    // Waits up to 30000 ms. poll returns 1 only when this one descriptor is ready; nothing is
    // read, so the data stays there for the service.
    pollfd readable{socket, POLLIN, 0};
    return poll(&readable, 1, 30000) == 1;
}

Json::Value ParseJson(const QByteArray& text)
{
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(text.toStdString(), root))
        throw std::invalid_argument("bad expected JSON in a test row");
    return root;
}

// A service with a recording owner and a fake clock, stopped when it goes.
struct Session {
    // Only the port is seeded here; tests set other settings on owner before Start.
    explicit Session(quint16 port) { owner.ints["port"] = port; }
    ~Session() { Stop(); }

    // The flag keeps the destructor from calling service.Stop a second time after a test has
    // already stopped the session.
    void Stop()
    {
        if (!stopped)
            service.Stop();
        stopped = true;
    }

    // Polls until done() holds, for at most thirty seconds of real time, with
    // the event loop running between polls as the owner's timer has it.
    bool PollUntil(const std::function<bool()>& done)
    {
        // The thirty-second deadline is real time; it does not depend on the fake clock, which
        // tests may hold still.
        const QDeadlineTimer deadline(30000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            // Poll follows processEvents, so after socket notifications are handled the service
            // also takes its own step.
            service.Poll();
            // The 1 ms sleep keeps the loop from spinning at full speed while it waits for the
            // broker.
            QThread::msleep(1);
        }
        return true;
    }

    // Polls until the broker has acknowledged "server/#" the given number of times.
    bool PollUntilSubscribed(const TempBroker& broker, int times = 1)
    {
        // The SUBACK lines in the broker's log are counted, so after a reconnect a test can wait
        // for the second subscription by passing times = 2.
        return PollUntil([&] { return broker.Log().count("Sending SUBACK to ostrela") >= times; });
    }

    int Questions(const std::string& key) const
    {
        // Counts how often the owner was asked for one setting, matched by its full prefixed key.
        return int(std::count(owner.questions.begin(), owner.questions.end(), section + key));
    }

    // Members are built in this order: the clock, then the owner, then the service, which takes
    // the owner's address. The destructor's Stop runs before any of them is destroyed.
    FakeClock clock;
    RecordingOwner owner;
    CRobotMqttService service{&owner};
    bool stopped = false;
};

} // namespace

class RobotMqttServiceTest : public QObject {
    Q_OBJECT

private slots:
    void connect_data();
    void connect();
    void receivesMessages_data();
    void receivesMessages();
    void ownerExceptionDropsOnlyThatMessage_data();
    void ownerExceptionDropsOnlyThatMessage();
    void lostLinkReconnectsAfterWaitAndSubscribesAgain();
    void reconnectWait_data();
    void reconnectWait();
    void loopStepOnceASecondWithoutSocketEvents();
    void publishReachesSubscriberAsUtf8();
    void stopSendsCleanDisconnect();
    void pollOutsideStartAndStopDoesNothing();
};

void RobotMqttServiceTest::connect_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("result");

    // The "host name" row goes through name lookup. The "nothing listening" row points the session
    // at UnusedPort, so the connect is refused.
    QTest::newRow("broker up") << QByteArray("127.0.0.1") << true << "connection success";
    QTest::newRow("host name") << QByteArray("localhost") << true << "connection success";
    QTest::newRow("nothing listening") << QByteArray("127.0.0.1") << false << "connection fail";
    // 127.0.0.1 written with a last part of over a thousand octal digits: only
    // the whole text reaches the broker, while the log line is cut.
    QTest::newRow("host longer than the line")
        << "127.0.0." + QByteArray(1100, '0') + "1" << true << "connection success";
}

void RobotMqttServiceTest::connect()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, listening);
    QFETCH(QString, result);

    TempBroker broker;
    // Without a broker, the port comes from UnusedPort, so Start's connect fails at once.
    Session session(listening ? broker.Port() : UnusedPort());
    session.owner.strings["ip"] = host.toStdString();
    session.service.Start();

    // The expected line is cut to its first 1023 characters; only the long-host row is long enough
    // to be cut.
    const QString connectLine =
        QStringLiteral("connect(%1:%2)").arg(host).arg(session.owner.ints["port"]).left(1023);
    // Start logs exactly two connection lines: the attempt, then "connection success" or
    // "connection fail".
    QCOMPARE(session.owner.Lines(LOG_TYPE_CONNECTION), QStringList({connectLine, result}));
    // During Start the service asks for ip, then port, and no other setting.
    QVERIFY(session.owner.questions
            == std::vector<std::string>({"RobotMqttService/ip", "RobotMqttService/port"}));
    // The owner records the default offered with each question; the port's default is recorded as
    // text.
    const std::map<std::string, std::string> defaults{{"RobotMqttService/ip", "127.0.0.1"},
                                                      {"RobotMqttService/port", "1883"}};
    QVERIFY(session.owner.defaults == defaults);
    // Without a broker there is no library traffic or subscription to check.
    if (!listening)
        return;
    // The library's own log lines reach the owner as LOG_TYPE_LIBRARY, with the client id
    // "ostrela" in them.
    QVERIFY(session.owner.Lines(LOG_TYPE_LIBRARY).contains("Client ostrela sending CONNECT"));
    QVERIFY(session.PollUntilSubscribed(broker));
    QVERIFY(broker.Log().contains("New client connected from 127.0.0.1"));
    QVERIFY(broker.Log().contains("(p2, c1, k60)")); // clean session, keep-alive 60
    // The subscription covers every topic under "server/" at QoS 1.
    QVERIFY(broker.Log().contains("\tserver/# (QoS 1)"));
}

void RobotMqttServiceTest::receivesMessages_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("logged");   // the received line, as UTF-8
    QTest::addColumn<QByteArray>("passedOn"); // the root as JSON; empty when dropped

    // For a plain request the same bytes are expected in all three places: the payload sent, the
    // line logged and the root passed on.
    const QByteArray request = R"({"id":"7","timestamp":"t","correlationId":"c"})";
    QTest::newRow("request") << "server/sendMessage" << request << request << request;
    QTest::newRow("object on another topic")
        << "server/status" << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})")
        << QByteArray(R"({"a":1})");
    // A bare number is valid JSON, so it is passed on even though it is not an object.
    QTest::newRow("number as the whole payload") << "server/x" << QByteArray("42")
                                                 << QByteArray("42") << QByteArray("42");
    // The logged line keeps the comment exactly as received, while the passed-on root is compared
    // as parsed JSON, which has no comment.
    QTest::newRow("comment allowed") << "server/x" << QByteArray("/* c */ [1]")
                                     << QByteArray("/* c */ [1]") << QByteArray("[1]");
    QTest::newRow("korean") << "server/sendMessage" << QByteArray(R"({"title":"안내:홍길동"})")
                            << QByteArray(R"({"title":"안내:홍길동"})")
                            << QByteArray(R"({"title":"안내:홍길동"})");
    // The payload is 14 bytes: the 9-byte object, a zero byte, then "junk". Both the logged text
    // and the parse stop at the zero byte, so the object alone is passed on.
    QTest::newRow("zero byte ends the text")
        << "server/x" << QByteArray(R"({"a":"b"})" "\0" "junk", 14) << QByteArray(R"({"a":"b"})")
        << QByteArray(R"({"a":"b"})");
    // Here the zero byte falls inside the object. The logged text stops at {"a": and that fragment
    // does not parse, so nothing is passed on.
    QTest::newRow("zero byte cuts the document")
        << "server/x" << QByteArray(R"({"a":)" "\0" R"("b"})", 10) << QByteArray(R"({"a":)")
        << QByteArray();
    // The invalid 0xFF byte is logged and parsed as the UTF-8 replacement character, the three
    // bytes EF BF BD.
    QTest::newRow("invalid utf-8 becomes U+FFFD")
        << "server/x" << QByteArray("{\"a\":\"x\xff\"}") << QByteArray("{\"a\":\"x\xef\xbf\xbd\"}")
        << QByteArray("{\"a\":\"x\xef\xbf\xbd\"}");
    // Text that is not JSON is still logged, but nothing is passed on.
    QTest::newRow("not json") << "server/sendMessage" << QByteArray("hello robot")
                              << QByteArray("hello robot") << QByteArray();
    // An empty payload logs one empty line and passes nothing on.
    QTest::newRow("empty payload") << "server/x" << QByteArray() << QByteArray() << QByteArray();
    // 1001 brackets deep is well-formed JSON, yet it is only logged and never passed on: the
    // service refuses nesting this deep.
    const QByteArray deep = QByteArray(1001, '[') + QByteArray(1001, ']');
    QTest::newRow("1001 levels of nesting") << "server/x" << deep << deep << QByteArray();
    // 1200 nested objects, each opened by {"a":, are likewise logged and then dropped.
    const QByteArray deepObject = QByteArray("{\"a\":").repeated(1200) + "1" + QByteArray(1200, '}');
    QTest::newRow("1200 levels of objects") << "server/x" << deepObject << deepObject
                                            << QByteArray();
    // The content member holds 1 << 20 'x' bytes and must be passed on whole.
    const QByteArray big = R"({"id":"1","timestamp":"t","correlationId":"c","request":{"content":")"
        + QByteArray(1 << 20, 'x') + R"("}})";
    QTest::newRow("1 MB content") << "server/sendMessage" << big << big << big;
}

void RobotMqttServiceTest::receivesMessages()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, logged);
    QFETCH(QByteArray, passedOn);

    TempBroker broker;
    Session session(broker.Port());
    session.service.Start();
    QVERIFY(session.PollUntilSubscribed(broker));

    broker.Publish(topic, payload);
    // The wait is for the received line. Messages are checked only after that line has appeared.
    QVERIFY(session.PollUntil([&] { return !session.owner.Lines(LOG_TYPE_RECEIVED).isEmpty(); }));
    QCOMPARE(session.owner.Lines(LOG_TYPE_RECEIVED), QStringList(QString::fromUtf8(logged)));
    // An empty passedOn means the payload must be dropped after it is logged.
    if (passedOn.isEmpty()) {
        QVERIFY(session.owner.messages.empty());
        return;
    }
    QCOMPARE(int(session.owner.messages.size()), 1);
    QCOMPARE(QString::fromStdString(session.owner.messages[0].topic), topic);
    QVERIFY(session.owner.messages[0].root == ParseJson(passedOn));
}

void RobotMqttServiceTest::ownerExceptionDropsOnlyThatMessage_data()
{
    QTest::addColumn<int>("throwingLogType"); // 0: OnMessage throws
    QTest::addColumn<QStringList>("topicsPassedOn");
    // If OnMessage throws, or OnLog throws for the received line, the first message is lost. If
    // OnLog throws only for library lines, just those lines are lost and both messages arrive.
    QTest::newRow("OnMessage") << 0 << QStringList{"server/second"};
    QTest::newRow("OnLog of the payload") << int(LOG_TYPE_RECEIVED) << QStringList{"server/second"};
    // Only the library's line is lost; its message still arrives.
    QTest::newRow("OnLog of library lines")
        << int(LOG_TYPE_LIBRARY) << QStringList{"server/first", "server/second"};
}

void RobotMqttServiceTest::ownerExceptionDropsOnlyThatMessage()
{
    QFETCH(int, throwingLogType);
    QFETCH(QStringList, topicsPassedOn);

    TempBroker broker;
    Session session(broker.Port());
    RecordingOwner& owner = session.owner;
    // The hooks capture throwing by reference, so clearing it before the second publish ends the
    // failures.
    bool throwing = true;
    if (throwingLogType == 0) {
        // The hook throws a jsoncpp exception rather than a standard one, so the service must keep
        // running when the owner lets that kind escape.
        owner.onMessageHook = [&] {
            if (throwing)
                throw Json::LogicError("in Json::Value::find: requires objectValue");
        };
    } else {
        owner.onLogHook = [&](int type) {
            if (throwing && type == throwingLogType)
                throw std::runtime_error("owner failure");
        };
    }
    session.service.Start();
    QVERIFY(session.PollUntilSubscribed(broker));

    broker.Publish("server/first", "1");
    // The broker logs a PUBACK for the first message, showing that the service still acknowledged
    // it at QoS 1 after the exception and before the second publish.
    QVERIFY(session.PollUntil([&] { return broker.Log().contains("Received PUBACK from ostrela"); }));
    throwing = false;
    broker.Publish("server/second", "2");
    QVERIFY(session.PollUntil([&] {
        return !owner.messages.empty() && owner.messages.back().topic == "server/second";
    }));
    QStringList topics;
    for (const auto& message : owner.messages)
        topics.append(QString::fromStdString(message.topic));
    QCOMPARE(topics, topicsPassedOn);
}

void RobotMqttServiceTest::lostLinkReconnectsAfterWaitAndSubscribesAgain()
{
    TempBroker broker;
    Session session(broker.Port());
    RecordingOwner& owner = session.owner;
    // Nothing moves the tick away from 5000 until the loss is seen, so the reconnect wait is
    // measured from 5000.
    session.clock.SetTick(5000);
    session.service.Start();
    QVERIFY(session.PollUntilSubscribed(broker));
    // While the link is up, the reconnect wait is never asked for.
    QCOMPARE(session.Questions("reconnect-sec"), 0);

    // Stopping the broker breaks the link; the third connection line must be "connection lost".
    broker.Stop();
    QVERIFY(session.PollUntil([&] { return owner.Lines(LOG_TYPE_CONNECTION).size() == 3; }));
    QCOMPARE(owner.Lines(LOG_TYPE_CONNECTION).last(), "connection lost");

    // The wait counts from the tick of the loss; the setting is asked at every poll.
    const int asked = session.Questions("reconnect-sec");
    // Exactly 60000 ms after the loss, the 60-second wait is not yet over, so neither poll
    // reconnects. Each poll still asks for the setting once, which makes two more questions.
    session.clock.SetTick(5000 + 60000);
    session.service.Poll();
    session.service.Poll();
    QCOMPARE(session.Questions("reconnect-sec"), asked + 2);
    QCOMPARE(owner.defaults["RobotMqttService/reconnect-sec"], "60");
    QCOMPARE(owner.Lines(LOG_TYPE_CONNECTION).size(), 3);

    // One more ms ends the wait. The broker is still down, so the attempt logs "reconnect fail".
    session.clock.AdvanceTick(1);
    session.service.Poll();
    QCOMPARE(owner.Lines(LOG_TYPE_CONNECTION).last(), "reconnect fail");

    broker.Start();
    // The new 5-second setting is read at the next poll, and the wait now counts from the failed
    // attempt. After exactly 5000 ms no attempt is made; one more ms brings the successful
    // attempt.
    owner.ints["reconnect-sec"] = 5;
    session.clock.AdvanceTick(5000);
    session.service.Poll();
    // Still four lines, because exactly 5000 ms does not end a 5-second wait.
    QCOMPARE(owner.Lines(LOG_TYPE_CONNECTION).size(), 4);
    session.clock.AdvanceTick(1);
    session.service.Poll();
    // The first line is the connect line, whose text holds the port, so it is taken from the log
    // itself.
    QCOMPARE(owner.Lines(LOG_TYPE_CONNECTION),
             QStringList({owner.Lines(LOG_TYPE_CONNECTION)[0], "connection success",
                          "connection lost", "reconnect fail", "reconnect success"}));

    // The broker restarted empty: the acceptance subscribes again.
    QVERIFY(session.PollUntilSubscribed(broker, 2));
    // A publish after the second subscription reaches the owner, which shows that the new
    // subscription is live.
    broker.Publish("server/sendMessage", "{}");
    QVERIFY(session.PollUntil([&] { return !owner.messages.empty(); }));
}

void RobotMqttServiceTest::reconnectWait_data()
{
    QTest::addColumn<int>("reconnectSec");
    QTest::addColumn<uint>("failTick");
    QTest::addColumn<uint>("elapsed");
    QTest::addColumn<bool>("attempted");

    // A failure at tick 1000 with 60 seconds set gives a 60000 ms wait: 60000 elapsed is not over,
    // 60001 is.
    QTest::newRow("default wait not over") << 60 << 1000u << 60000u << false;
    QTest::newRow("default wait over") << 60 << 1000u << 60001u << true;
    // Even a zero wait needs the tick to move: 0 elapsed makes no attempt, 1 makes one. A negative
    // setting behaves the same way.
    QTest::newRow("zero, same tick") << 0 << 1000u << 0u << false;
    QTest::newRow("zero, next tick") << 0 << 1000u << 1u << true;
    QTest::newRow("negative counts as zero, same tick") << -5 << 1000u << 0u << false;
    QTest::newRow("negative counts as zero, next tick") << -5 << 1000u << 1u << true;
    // A failure just before the tick count wraps: its deadline lies past the wrap.
    QTest::newRow("deadline past the wrap, not yet") << 60 << 0xFFFFF000u << 1000u << false;
    // Failing at 0xFFFFF000, the tick after 1000 ms is 0xFFFFF3E8 and the wait goes on; after
    // 60001 ms the tick has wrapped past zero and the wait is over. In the next row the tick
    // itself wraps to exactly 0 at 60011 ms, so the end of the wait is judged by elapsed ticks,
    // not by comparing tick values.
    QTest::newRow("deadline past the wrap, over") << 60 << 0xFFFFF000u << 60001u << true;
    // The deadline lies just before the wrap and the tick count wraps during the wait.
    QTest::newRow("tick wraps during the wait") << 60 << (0xFFFFFFFFu - 60010u) << 60011u << true;
    // INT_MAX seconds in ms does not fit in 32 bits. The rows show the wait is capped at
    // 0x7FFFFFFF ms: that much elapsed is not over, 0x80000000 is.
    QTest::newRow("largest setting, within the cap") << INT_MAX << 0u << 0x7FFFFFFFu << false;
    QTest::newRow("largest setting, capped") << INT_MAX << 0u << 0x80000000u << true;
    // 5000000 s is 5e9 ms, more than 32 bits can hold, so the same cap applies.
    QTest::newRow("beyond 32 bits of ms, capped") << 5000000 << 123u << 0x80000000u << true;
}

void RobotMqttServiceTest::reconnectWait()
{
    QFETCH(int, reconnectSec);
    QFETCH(uint, failTick);
    QFETCH(uint, elapsed);
    QFETCH(bool, attempted);

    // With nothing listening, Start fails at once, at tick failTick.
    Session session(UnusedPort());
    session.owner.ints["reconnect-sec"] = reconnectSec;
    session.clock.SetTick(failTick);
    session.service.Start();
    QCOMPARE(session.owner.Lines(LOG_TYPE_CONNECTION).last(), "connection fail");

    // One poll after the elapsed time decides whether an attempt is made. The port is still
    // unused, so any attempt logs "reconnect fail".
    session.clock.AdvanceTick(elapsed);
    session.service.Poll();
    QCOMPARE(session.owner.Lines(LOG_TYPE_CONNECTION).last(),
             attempted ? "reconnect fail" : "connection fail");
}

// Without the event loop nothing tells the service that the broker has sent
// something: a loop step is still made a second after the last one, and reads
// what waits. The same steps send the library's keep-alive pings, which it
// times by its own clock.
void RobotMqttServiceTest::loopStepOnceASecondWithoutSocketEvents()
{
    TempBroker broker;
    Session session(broker.Port());
    RecordingOwner& owner = session.owner;
    session.clock.SetTick(5000);
    session.service.Start();
    // The service waits for the library's own SUBACK line, not the broker's log, so it has read
    // everything sent so far before the event loop stops.
    QVERIFY(session.PollUntil([&] { return owner.Lines(LOG_TYPE_LIBRARY).contains("Client ostrela received SUBACK"); }));
    // The service's socket is found by its peer port, so the test can wait on it directly.
    const int socket = SocketTo(broker.Port());
    QVERIFY(socket >= 0);

    // From here on no event loop runs.
    QStringList received;
    for (const QString& payload : {QStringLiteral("1"), QStringLiteral("2")}) {
        broker.Publish(QStringLiteral("server/x"), payload.toLatin1());
        // Once the data is known to be waiting, only the tick decides whether the next Poll reads
        // it.
        QVERIFY(WaitReadable(socket));
        // After 999 ms no loop step is due, so nothing new is received.
        session.clock.AdvanceTick(999);
        session.service.Poll();
        QCOMPARE(owner.Lines(LOG_TYPE_RECEIVED), received);
        // The 1000th ms makes a step, which reads the waiting publish.
        session.clock.AdvanceTick(1);
        session.service.Poll();
        received << payload;
        QCOMPARE(owner.Lines(LOG_TYPE_RECEIVED), received);
    }
}

void RobotMqttServiceTest::publishReachesSubscriberAsUtf8()
{
    TempBroker broker;
    QProcess subscriber;
    EndWithThisProcess(subscriber);
    // With -C 1 the subscriber exits after one message, so waitForFinished marks its arrival.
    subscriber.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(broker.Port()),
                                       "-t", "request/sendMessage", "-C", "1"});
    QVERIFY(subscriber.waitForStarted(30000));
    // The test waits for the broker's subscription line, so the publish cannot come before the
    // subscriber is listening.
    QVERIFY(broker.WaitForLog("\trequest/sendMessage (QoS 0)"));

    Session session(broker.Port());
    session.service.Start();
    Json::Value root;
    root["title"] = "안내:홍길동";
    session.service.Publish("request/sendMessage", root);
    QVERIFY(subscriber.waitForFinished(30000));

    const QStringList published = session.owner.Lines(LOG_TYPE_PUBLISHED);
    QCOMPARE(published.size(), 1);
    QVERIFY(published[0].contains(QStringLiteral("\"안내:홍길동\"")));
    // The subscriber prints the payload and a newline. Its bytes must equal the logged published
    // line encoded as UTF-8, Korean text included.
    QCOMPARE(subscriber.readAllStandardOutput(), published[0].toUtf8() + "\n");
}

void RobotMqttServiceTest::stopSendsCleanDisconnect()
{
    TempBroker broker;
    Session session(broker.Port());
    session.service.Start();
    QVERIFY(session.PollUntilSubscribed(broker));
    // This calls the same Stop that the destructor would. The broker's line shows that it received
    // the client's disconnect.
    session.Stop();
    QVERIFY(broker.WaitForLog("Client ostrela disconnected."));
}

void RobotMqttServiceTest::pollOutsideStartAndStopDoesNothing()
{
    // Before Start, Poll neither logs nor asks for any setting.
    Session session(UnusedPort());
    session.service.Poll();
    QVERIFY(session.owner.logs.empty());
    QVERIFY(session.owner.questions.empty());

    session.service.Start();
    session.Stop();
    // Snapshots taken after Stop. A poll 120 s later, well past any reconnect wait, must change
    // neither of them.
    const auto logs = session.owner.logs;
    const auto questions = session.owner.questions;
    session.clock.AdvanceTick(120000);
    session.service.Poll();
    QVERIFY(session.owner.logs == logs);
    QVERIFY(session.owner.questions == questions);
}

QTEST_GUILESS_MAIN(RobotMqttServiceTest)
#include "RobotMqttServiceTest.moc"
