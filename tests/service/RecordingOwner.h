#pragma once

#include "RobotMqttServiceCallback.h"

#include <QStringList>
#include <json/value.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An owner of the service that answers settings from maps (the default when a
// key is missing) and records every question, log line and message.
class RecordingOwner : public CRobotMqttServiceCallback {
public:
    struct Message {
        std::string topic;
        Json::Value root;
    };

    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;

    std::vector<std::string> questions; // keys asked, in order
    std::map<std::string, std::string> defaults; // the default last given with each key, as text
    std::vector<std::pair<int, std::string>> logs;
    std::vector<Message> messages;

    // Called at the start of OnLog and OnMessage when set, to make them throw.
    std::function<void(int type)> onLogHook;
    std::function<void()> onMessageHook;

    int GetConfigInt(const std::string& section, const std::string& key, int defaultValue) override
    {
        questions.push_back(section + "/" + key);
        defaults[section + "/" + key] = std::to_string(defaultValue);
        const auto found = ints.find(key);
        return found == ints.end() ? defaultValue : found->second;
    }

    std::string GetConfigString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) override
    {
        questions.push_back(section + "/" + key);
        defaults[section + "/" + key] = defaultValue;
        const auto found = strings.find(key);
        return found == strings.end() ? defaultValue : found->second;
    }

    void OnLog(int type, const std::string& text) override
    {
        if (onLogHook)
            onLogHook(type);
        logs.emplace_back(type, text);
    }

    void OnMessage(const std::string& topic, const Json::Value& root) override
    {
        if (onMessageHook)
            onMessageHook();
        messages.push_back({topic, root});
    }

    // The lines of one type, as UTF-8.
    QStringList Lines(int type) const
    {
        QStringList lines;
        for (const auto& [lineType, text] : logs)
            if (lineType == type)
                lines.append(QString::fromStdString(text));
        return lines;
    }
};
