/*
 * Reads the shared header and the sendMessage request out of parsed JSON documents, and writes the
 * header and response members of outgoing ones. Each Parse fills a fresh record and moves it over
 * the object only when every member has read, so a failed parse leaves the caller's record as it
 * was. The writers stamp every document with a local time taken from the shared Clock.
 */
#include "RobotMqttMsg.h"

#include "Clock.h"

#include <cstdio>

namespace {

constexpr int messageVersion = 1;

// An array or an object has no text; every other JSON value reads as text.
bool ReadText(const Json::Value& value, std::string& text)
{
    if (value.isArray() || value.isObject())
        return false;
    // Null reads as an empty text, and numbers and booleans read as their written form; a member
    // missing from a const root reads as null, which is why "version" may be absent.
    text = value.asString();
    return true;
}

std::string LocalTimeStamp()
{
    const QDateTime now = platform::Clock::Instance().CurrentTime();
    const QDate date = now.date();
    const QTime time = now.time();
    char timeStamp[256];
    // Every field is zero-padded to its width, so a time of 9:05:03 writes "09:05:03".
    std::snprintf(timeStamp, sizeof timeStamp, "%04d-%02d-%02d %02d:%02d:%02d", date.year(),
                  date.month(), date.day(), time.hour(), time.minute(), time.second());
    return timeStamp;
}

} // namespace

bool ReceiveRobotMqttMsg::Parse(const Json::Value& root)
{
    // Only these three must be present; "version" is read below, and a missing one reads as empty.
    if (!root.isObject() || !root.isMember("id") || !root.isMember("timestamp")
        || !root.isMember("correlationId"))
        return false;
    // Parsed into a local so that a failure half-way through leaves *this unchanged.
    ReceiveRobotMqttMsg header;
    if (!ReadText(root["id"], header.id) || !ReadText(root["version"], header.version)
        || !ReadText(root["timestamp"], header.timestamp)
        || !ReadText(root["correlationId"], header.correlationId))
        return false;
    *this = std::move(header);
    return true;
}

bool SendMessageReceiveRobotMqttMsg::Parse(const Json::Value& root)
{
    SendMessageReceiveRobotMqttMsg msg;
    // The base Parse writes only msg's header part, and only when all of it reads.
    if (!msg.ReceiveRobotMqttMsg::Parse(root))
        return false;
    const Json::Value& requestNode = root["request"];
    // A string, number or array here is refused before it is indexed by name; a null one yields
    // null members, so title and content read as empty.
    if (!requestNode.isNull() && !requestNode.isObject())
        return false;
    if (!ReadText(requestNode["title"], msg.title) || !ReadText(requestNode["content"], msg.content))
        return false;
    *this = std::move(msg);
    return true;
}

namespace RobotMqttMsg {

bool BuildHeader(const char* msgId, Json::Value& target)
{
    target["id"] = msgId;
    target["version"] = std::to_string(messageVersion);
    target["timestamp"] = LocalTimeStamp();
    // Nothing here can fail, so the result is always true.
    return true;
}

bool BuildResponse(const char* msgId, const char* correlationId, int resultCode,
                   const char* resultMessage, Json::Value& target)
{
    target["id"] = msgId;
    target["timestamp"] = LocalTimeStamp();
    if (correlationId)
        target["correlationId"] = correlationId;
    // The code is written as decimal text, e.g. -3 writes "-3".
    target["resultCode"] = std::to_string(resultCode);
    target["resultMessage"] = resultMessage;
    return true;
}

} // namespace RobotMqttMsg
