#pragma once

#include "RobotMqttServiceCallback.h"

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

// The monitor's one MQTT client. It runs entirely on the thread that calls
// Start, Poll and Stop: libmosquitto's callbacks run inside those calls. That
// thread's Qt event loop runs between polls and tells the service when the
// broker has sent something; without it, a poll reads only once a second.
class CRobotMqttService {
public:
    explicit CRobotMqttService(CRobotMqttServiceCallback* callback);
    ~CRobotMqttService();

    void Start();
    void Poll();
    void Stop();
    void Publish(const char* topic, const Json::Value& root);

    // libmosquitto's callbacks; obj is the service given to mosquitto_new.
    // No exception leaves them: one thrown while a message or a library log
    // line is handled drops that message or line.
    static void OnConnectCallback(mosquitto* mosq, void* obj, int rc);
    static void OnLogCallback(mosquitto* mosq, void* obj, int level, const char* str);
    static void OnMessageCallback(mosquitto* mosq, void* obj, const mosquitto_message* message);
    static void OnSubscribeCallback(mosquitto* mosq, void* obj, int mid, int qosCount,
                                    const int* grantedQos);

private:
    bool LoopStepDue() const;
    void WatchSocket();
    void Connect();
    void Disconnect();
    void NoteConnectResult(int rc, const char* successLine, const char* failLine);
    void HandleMessage(const mosquitto_message* message);
    void Log(int type, const char* text);

    CRobotMqttServiceCallback* m_pCallback;
    mosquitto* m_pMosq = nullptr;
    bool m_bConnected = false;
    std::uint32_t m_dwLastFailTick = 0;
    // While connected, the event loop tells when the socket has something to
    // read, so that an idle poll makes no system call.
    std::unique_ptr<QSocketNotifier> m_socketWatch;
    bool m_bSocketReadable = false;
    std::uint32_t m_dwLastLoopTick = 0;
};
