#pragma once

#include "RobotMqttServiceCallback.h"

#include <cstdint>

struct mosquitto;
struct mosquitto_message;

// The monitor's one MQTT client. It runs entirely on the thread that calls
// Start, Poll and Stop: libmosquitto's callbacks run inside those calls.
class CRobotMqttService {
public:
    explicit CRobotMqttService(CRobotMqttServiceCallback* callback);

    void Start();
    void Poll();
    void Stop();
    void Publish(const char* topic, const Json::Value& root);

private:
    // (to be completed by the service implementation)

    CRobotMqttServiceCallback* m_pCallback;
    mosquitto* m_pMosq = nullptr;
    bool m_bConnected = false;
    std::uint32_t m_dwLastFailTick = 0;
};
