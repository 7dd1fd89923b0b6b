#pragma once

#include <json/value.h>
#include <string>

// Topics of the outgoing side of the request family.
inline constexpr char requestSendMessageTopic[] = "request/sendMessage";
inline constexpr char responseSendMessageTopic[] = "response/sendMessage";

// The header that the robot's messages share. Texts are narrow text.
struct ReceiveRobotMqttMsg {
    std::string id;
    std::string version;
    std::string timestamp;
    std::string correlationId;

    // True when the root is an object with "id", "timestamp" and
    // "correlationId" (null counts as present) and every header member reads
    // as text; "version" may be absent. On false the record is unchanged.
    bool Parse(const Json::Value& root);
};

// A "server/sendMessage" request: the header, and the title and content of
// the optional "request" object.
struct SendMessageReceiveRobotMqttMsg : ReceiveRobotMqttMsg {
    std::string title;
    std::string content;

    // True when the header reads, "request" is an object or absent or null,
    // and its "title" and "content" read as text (absent ones are empty).
    // On false the record is unchanged.
    bool Parse(const Json::Value& root);

    const char* GetTitle() const { return title.c_str(); }
    const char* GetContent() const { return content.c_str(); }
};

// Writers of outgoing documents. Every member they write is a JSON string; a
// member already in the target is replaced and a null target becomes an object.
namespace RobotMqttMsg {

// "id", "version" "1" and a local-time "timestamp".
bool BuildHeader(const char* msgId, Json::Value& target);
// "id", "timestamp", "correlationId" unless it is null, "resultCode" in
// decimal and "resultMessage".
bool BuildResponse(const char* msgId, const char* correlationId, int resultCode,
                   const char* resultMessage, Json::Value& target);

} // namespace RobotMqttMsg
