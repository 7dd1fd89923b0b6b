#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

struct mosquitto;
struct mosquitto_message;

// A libmosquitto client of the benchmark, run on its own network thread:
// it publishes requests, and as the plain subscriber it notes when each
// request arrives (requests are told apart by their "id"), on `clock`.
class BenchMqttClient {
public:
    BenchMqttClient(const char* clientId, quint16 port, const QElapsedTimer& clock, bool subscribe);
    ~BenchMqttClient();
    BenchMqttClient(const BenchMqttClient&) = delete;
    BenchMqttClient& operator=(const BenchMqttClient&) = delete;

    void Publish(const QByteArray& payload);
    // When the request with this id arrived, in ns of the clock; -1 before it has.
    qint64 ArrivedAt(const std::string& id) const;

private:
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);

    mosquitto* m_mosq = nullptr;
    const QElapsedTimer& m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, qint64> m_arrivedAt;
    std::atomic<bool> m_subscribed = false;
};
