/*
 * Connects a mosquitto client to a broker on the local host for a benchmark, optionally subscribed
 * to server/sendMessage. For each message id, it records the shared clock's nanosecond reading
 * when the message arrived. The network loop runs on mosquitto's own thread, so OnMessage fills
 * the map under the mutex that ArrivedAt also takes.
 */
#include "BenchMqttClient.h"

#include <mosquitto.h>

#include <QDeadlineTimer>
#include <QThread>

#include <stdexcept>

BenchMqttClient::BenchMqttClient(const char* clientId, quint16 port, const QElapsedTimer& clock, bool subscribe)
    : m_clock(clock)
{
    mosquitto_lib_init();
    m_mosq = mosquitto_new(clientId, true, this);
    mosquitto_message_callback_set(m_mosq, &BenchMqttClient::OnMessage);
    mosquitto_subscribe_callback_set(m_mosq, &BenchMqttClient::OnSubscribe);
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS)
        throw std::runtime_error("the benchmark's client cannot reach the broker");
    mosquitto_loop_start(m_mosq);
    if (subscribe) {
        mosquitto_subscribe(m_mosq, nullptr, "server/sendMessage", 1);
        // Waits up to five seconds for the broker's acknowledgement; if none comes, the
        // constructor still returns.
        const QDeadlineTimer deadline(5000);
        while (!m_subscribed && !deadline.hasExpired())
            QThread::msleep(1);
    }
}

BenchMqttClient::~BenchMqttClient()
{
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
    mosquitto_lib_cleanup();
}

void BenchMqttClient::Publish(const QByteArray& payload)
{
    mosquitto_publish(m_mosq, nullptr, "server/sendMessage", int(payload.size()), payload.constData(), 1, false);
}

qint64 BenchMqttClient::ArrivedAt(const std::string& id) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_arrivedAt.find(id);
    // -1 when no message with this id has arrived.
    return found == m_arrivedAt.end() ? -1 : found->second;
}

void BenchMqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* client = static_cast<BenchMqttClient*>(self);
    // The time is read before the parsing and the locking, so that neither adds to the recorded
    // arrival.
    const qint64 now = client->m_clock.nsecsElapsed();
    // {"id":"<id>",... : the id is the first quoted value.
    const std::string payload(static_cast<const char*>(message->payload), message->payloadlen);
    const auto start = payload.find("\"id\":\"");
    if (start == std::string::npos)
        return;
    // The id ends at the next quote after the six characters "id":". Example: with
    // {"id":"a7",...}, start + 6 points at a and end at the quote after 7, giving a7.
    const auto end = payload.find('"', start + 6);
    const std::lock_guard lock(client->m_mutex);
    client->m_arrivedAt.emplace(payload.substr(start + 6, end - start - 6), now);
}

void BenchMqttClient::OnSubscribe(mosquitto*, void* self, int, int, const int*)
{
    static_cast<BenchMqttClient*>(self)->m_subscribed = true;
}
