#include "RobotMqttService.h"

#include "Clock.h"
#include "NarrowText.h"

#include <QSocketNotifier>

#include <json/reader.h>
#include <json/writer.h>
#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>

namespace {

const std::string configSection = "RobotMqttService";
const char* const clientId = "ostrela";
const char* const subscribePattern = "server/#";
constexpr int subscribeQos = 1;
constexpr int keepAliveSec = 60;
// The longest a connected client goes without a loop step: the library sends
// its keep-alive pings and notices an unanswered one inside that step.
constexpr std::uint32_t loopStepIntervalMs = 1000;

std::uint32_t TickCount()
{
    return platform::Clock::Instance().TickCount();
}

// The reconnect wait in milliseconds. A negative setting waits for nothing; a
// wait is capped at half the tick range so that the wrapping 32-bit difference
// between two tick counts can always show that it has passed.
std::uint32_t ReconnectWaitMs(int reconnectSec)
{
    const std::int64_t ms = std::int64_t{std::max(reconnectSec, 0)} * 1000;
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

// Comments are allowed and any JSON value is a root. Json::Reader throws past
// its nesting limit; such a document does not parse.
bool ParseJson(const std::string& text, Json::Value& root)
{
    try {
        Json::Reader reader;
        return reader.parse(text, root, true);
    } catch (const Json::Exception&) {
        return false;
    }
}

} // namespace

CRobotMqttService::CRobotMqttService(CRobotMqttServiceCallback* callback)
    : m_pCallback(callback)
{
}

CRobotMqttService::~CRobotMqttService() = default;

void CRobotMqttService::Start()
{
    mosquitto_lib_init();
    Connect();
}

void CRobotMqttService::Poll()
{
    if (!m_pMosq)
        return;
    if (m_bConnected) {
        if (!LoopStepDue())
            return;
        const int rc = mosquitto_loop(m_pMosq, 0, 1);
        m_dwLastLoopTick = TickCount();
        WatchSocket();
        if (rc == MOSQ_ERR_NO_CONN) {
            m_bConnected = false;
            m_dwLastFailTick = TickCount();
            Log(LOG_TYPE_CONNECTION, "connection lost");
        }
        return;
    }
    const int reconnectSec = m_pCallback->GetConfigInt(configSection, "reconnect-sec", 60);
    if (static_cast<std::uint32_t>(TickCount() - m_dwLastFailTick) <= ReconnectWaitMs(reconnectSec))
        return;
    NoteConnectResult(mosquitto_reconnect(m_pMosq), "reconnect success", "reconnect fail");
}

// A loop step reads what has arrived, writes what is queued and keeps the
// link alive. With nothing arrived and nothing to write it would only ask the
// kernel about the socket, which the event loop already watches.
bool CRobotMqttService::LoopStepDue() const
{
    return !m_socketWatch || m_bSocketReadable || mosquitto_want_write(m_pMosq)
           || static_cast<std::uint32_t>(TickCount() - m_dwLastLoopTick) >= loopStepIntervalMs;
}

// The watch turns itself off once it has seen the socket readable, and the
// next loop step turns it on again, so data waiting for the next poll wakes
// the event loop only once.
void CRobotMqttService::WatchSocket()
{
    const int socket = mosquitto_socket(m_pMosq);
    if (socket < 0) {
        m_socketWatch.reset();
        return;
    }
    if (!m_socketWatch) {
        m_socketWatch = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        QObject::connect(m_socketWatch.get(), &QSocketNotifier::activated, m_socketWatch.get(), [this] {
            m_bSocketReadable = true;
            m_socketWatch->setEnabled(false);
        });
    }
    m_bSocketReadable = false;
    m_socketWatch->setEnabled(true);
}

void CRobotMqttService::Stop()
{
    Disconnect();
    if (m_pMosq) {
        mosquitto_destroy(m_pMosq);
        m_pMosq = nullptr;
    }
    mosquitto_lib_cleanup();
}

void CRobotMqttService::Publish(const char* topic, const Json::Value& root)
{
    if (!m_pMosq)
        return;
    Json::StreamWriterBuilder writeBuilder;
    writeBuilder["emitUTF8"] = true;
    const std::unique_ptr<Json::StreamWriter> writer(writeBuilder.newStreamWriter());
    std::ostringstream os;
    writer->write(root, &os);
    const std::string msg = os.str();
    Log(LOG_TYPE_PUBLISHED, msg.c_str());
    const std::string msgUtf = platform::Utf8FromNarrow(msg);
    mosquitto_publish(m_pMosq, nullptr, topic, static_cast<int>(msgUtf.size()), msgUtf.data(), 0,
                      false);
}

void CRobotMqttService::Connect()
{
    if (m_pMosq)
        return;
    m_pMosq = mosquitto_new(clientId, true, this);
    if (!m_pMosq)
        return;
    mosquitto_log_callback_set(m_pMosq, OnLogCallback);
    mosquitto_connect_callback_set(m_pMosq, OnConnectCallback);
    mosquitto_message_callback_set(m_pMosq, OnMessageCallback);
    mosquitto_subscribe_callback_set(m_pMosq, OnSubscribeCallback);

    const std::string host = m_pCallback->GetConfigString(configSection, "ip", "127.0.0.1");
    const int port = m_pCallback->GetConfigInt(configSection, "port", 1883);
    char line[1024];
    std::snprintf(line, sizeof line, "connect(%s:%d)", host.c_str(), port);
    Log(LOG_TYPE_CONNECTION, line);

    NoteConnectResult(mosquitto_connect(m_pMosq, host.c_str(), port, keepAliveSec), "connection success",
                      "connection fail");
}

// A failed attempt starts the reconnect wait from the moment it returned.
void CRobotMqttService::NoteConnectResult(int rc, const char* successLine, const char* failLine)
{
    m_socketWatch.reset();
    m_bConnected = rc == MOSQ_ERR_SUCCESS;
    if (!m_bConnected)
        m_dwLastFailTick = TickCount();
    Log(LOG_TYPE_CONNECTION, m_bConnected ? successLine : failLine);
}

void CRobotMqttService::Disconnect()
{
    if (!m_pMosq)
        return;
    mosquitto_disconnect(m_pMosq);
    m_socketWatch.reset();
    m_bConnected = false;
}

// The payload is text up to its first zero byte; libmosquitto terminates it.
void CRobotMqttService::HandleMessage(const mosquitto_message* message)
{
    const std::string payload =
        message->payload ? platform::NarrowFromUtf8(static_cast<const char*>(message->payload))
                         : std::string();
    Log(LOG_TYPE_RECEIVED, payload.c_str());

    Json::Value rootNode;
    if (ParseJson(payload, rootNode))
        m_pCallback->OnMessage(message->topic, rootNode);
}

void CRobotMqttService::Log(int type, const char* text)
{
    m_pCallback->OnLog(type, std::string(text));
}

void CRobotMqttService::OnConnectCallback(mosquitto* mosq, void*, int rc)
{
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, subscribePattern, subscribeQos);
}

void CRobotMqttService::OnLogCallback(mosquitto*, void* obj, int, const char* str)
{
    try {
        static_cast<CRobotMqttService*>(obj)->Log(LOG_TYPE_LIBRARY, str);
    } catch (...) {
    }
}

void CRobotMqttService::OnMessageCallback(mosquitto*, void* obj, const mosquitto_message* message)
{
    try {
        static_cast<CRobotMqttService*>(obj)->HandleMessage(message);
    } catch (...) {
    }
}

void CRobotMqttService::OnSubscribeCallback(mosquitto*, void*, int, int, const int*)
{
}
