#pragma once

#include <json/value.h>
#include <string>

// The kinds of line that the service hands to OnLog.
enum RobotMqttLogType : int {
    LOG_TYPE_CONNECTION = 1, // connect, success, fail, lost, reconnect
    LOG_TYPE_RECEIVED = 2,   // the payload of every received message
    LOG_TYPE_PUBLISHED = 3,  // the document of every published message
    LOG_TYPE_LIBRARY = 4,    // libmosquitto's own log lines
};

// What the robot message service needs from its owner: settings, log lines
// and parsed messages. Narrow strings are in the local 8-bit encoding.
class CRobotMqttServiceCallback {
public:
    virtual int GetConfigInt(const std::string& section, const std::string& key, int defaultValue) = 0;
    virtual std::string GetConfigString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) = 0;
    virtual void OnLog(int type, const std::string& text) = 0;
    virtual void OnMessage(const std::string& topic, const Json::Value& root) = 0;

protected:
    ~CRobotMqttServiceCallback() = default;
};
