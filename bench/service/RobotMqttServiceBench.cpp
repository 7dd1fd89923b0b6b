// Prints what the service costs: one received message from libmosquitto's
// message callback to the owner's OnMessage, and one idle poll while connected.
#include "RobotMqttService.h"
#include "TempBroker.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Keeps a copy of the last log line and message, as a window owner would.
class CopyingOwner : public CRobotMqttServiceCallback {
public:
    explicit CopyingOwner(int port) : m_port(port) {}

    // Only "port" comes from the constructor argument; every other integer and every string
    // setting falls back to the default the service passes in.
    int GetConfigInt(const std::string&, const std::string& key, int defaultValue) override
    {
        return key == "port" ? m_port : defaultValue;
    }
    std::string GetConfigString(const std::string&, const std::string&,
                                const std::string& defaultValue) override
    {
        return defaultValue;
    }
    void OnLog(int type, const std::string& text) override
    {
        lastLog = text;
        // The idle bench waits for this flag: the library's log line about the broker's SUBACK is
        // taken as the sign that the subscription is in place.
        if (type == LOG_TYPE_LIBRARY && text.find("received SUBACK") != std::string::npos)
            subscribed = true;
    }
    void OnMessage(const std::string& topic, const Json::Value& root) override
    {
        lastTopic = topic;
        // Copying the whole root is part of the cost the message bench measures, as an owner that
        // keeps the message would pay it.
        lastRoot = root;
        ++messages;
    }

    std::string lastLog;
    std::string lastTopic;
    Json::Value lastRoot;
    long messages = 0;
    bool subscribed = false;

private:
    int m_port;
};

// CPU time of the whole process, so time spent in any thread of the program counts as well.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fixed JSON envelope around a content field of contentBytes 'x' characters, so only the payload
// size changes between runs.
QByteArray RequestPayload(int contentBytes)
{
    return R"({"id":"m-1024","version":"1","timestamp":"2026-12-14 09:59:00",)"
           R"("correlationId":"c-77","request":{"title":"안내:홍길동:3","content":")"
        + QByteArray(contentBytes, 'x') + R"("}})";
}

void BenchMessagePath(const char* name, const QByteArray& payload, int count)
{
    CopyingOwner owner(0);
    CRobotMqttService service(&owner);
    // The topic is a writable array because mosquitto_message::topic is a non-const char*.
    char topic[] = "server/sendMessage";
    QByteArray bytes = payload; // zero-terminated, as libmosquitto hands it over
    mosquitto_message message{};
    message.topic = topic;
    message.payload = bytes.data();
    message.payloadlen = int(bytes.size());
    message.qos = 1;

    const double wall = WallSeconds();
    const double cpu = CpuSeconds();
    // The callback gets no mosquitto handle and the service as its user data, so no broker or
    // network is involved. The same message is handled each time.
    for (int i = 0; i < count; ++i)
        CRobotMqttService::OnMessageCallback(nullptr, &service, &message);
    const double wallUs = (WallSeconds() - wall) * 1e6 / count;
    const double cpuUs = (CpuSeconds() - cpu) * 1e6 / count;
    // messages counts OnMessage calls, so a shortfall means some payloads never reached the owner.
    if (owner.messages != count)
        std::printf("  (only %ld of %d messages reached the owner)\n", owner.messages, count);
    std::printf("message %-9s %7lld bytes: %9.2f us wall, %9.2f us CPU per message (%d messages)\n",
                name, static_cast<long long>(payload.size()), wallUs, cpuUs, count);
}

void BenchIdlePoll(int count)
{
    TempBroker broker;
    CopyingOwner owner(broker.Port());
    CRobotMqttService service(&owner);
    service.Start();
    // Polls for up to 5 seconds, running the event loop between polls, until the broker
    // acknowledges the subscription. Only then does an idle poll show the connected state.
    const QDeadlineTimer deadline(5000);
    while (!owner.subscribed && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        service.Poll();
        QThread::msleep(1);
    }
    if (!owner.subscribed) {
        std::printf("idle poll: the broker did not acknowledge the subscription\n");
        service.Stop();
        return;
    }

    const double wall = WallSeconds();
    const double cpu = CpuSeconds();
    // Nothing is published, so each Poll finds nothing to read, and the average covers the poll
    // alone.
    for (int i = 0; i < count; ++i)
        service.Poll();
    const double wallNs = (WallSeconds() - wall) * 1e9 / count;
    const double cpuNs = (CpuSeconds() - cpu) * 1e9 / count;
    service.Stop();

    // One poll alone, without the event loop and the timers around it: what
    // the running program costs idle is measured on the real program
    // (OstrelaBench).
    std::printf("idle poll while connected: %.0f ns wall, %.0f ns CPU per poll (%d polls, the poll alone)\n",
                wallNs, cpuNs, count);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Message path: OnMessageCallback called directly with a synthetic message\n"
                "(UTF-8 conversion, received-line log, JSON parse, owner's OnMessage copying the root).\n");
    const QByteArray small = RequestPayload(40);
    BenchMessagePath("small", small, 100000);
    // small.size() - 40 is the size of the envelope alone, so the content is cut by it to make the
    // whole payload 64 KiB. For an envelope of E bytes: E + (65536 - E) = 65536 bytes.
    BenchMessagePath("64 KiB", RequestPayload(64 * 1024 - (small.size() - 40)), 2000);
    std::printf("Idle poll: a real broker on loopback, nothing to read.\n");
    BenchIdlePoll(200000);
    return 0;
}
