/*
 * Tests how SendMessageReceiveRobotMqttMsg::Parse reads a JSON root, and how RobotMqttMsg builds a
 * header and a response. parse_data gives each row a document and the six fields expected after
 * parsing, or an empty list when Parse must refuse it. parse first sets every field to "old", so a
 * refusal can be seen to leave the record untouched, and checks that the root it passed is
 * unchanged. buildHeader and buildResponse set a FakeClock to a fixed time so the timestamp member
 * can be compared exactly. They compare whole Json::Value trees rather than text, so member order
 * does not matter.
 */
#include "FakeClock.h"
#include "RobotMqttMsg.h"

#include <json/reader.h>

#include <QtTest>

namespace {

// Turns a row's text into a Json::Value. It throws on bad text rather than returning a null value,
// so a typo in a row cannot pass as a null-root document.
Json::Value ParseJson(const QByteArray& text)
{
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(text.toStdString(), root))
        throw std::invalid_argument("bad JSON in a test row");
    return root;
}

// Collects the record's six text fields in the order of parse_data's "fields" column, so one
// QCOMPARE covers them all.
QStringList Fields(const SendMessageReceiveRobotMqttMsg& msg)
{
    QStringList fields;
    for (const std::string* field :
         {&msg.id, &msg.version, &msg.timestamp, &msg.correlationId, &msg.title, &msg.content})
        fields.append(QString::fromStdString(*field));
    return fields;
}

// Sorts the member names so the check in buildHeader does not depend on the order in which
// Json::Value lists them.
QStringList Members(const Json::Value& value)
{
    QStringList names;
    for (const std::string& name : value.getMemberNames())
        names.append(QString::fromStdString(name));
    names.sort();
    return names;
}

} // namespace

class RobotMqttMsgTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void buildHeader();
    void buildResponse_data();
    void buildResponse();
};

void RobotMqttMsgTest::parse_data()
{
    QTest::addColumn<QByteArray>("document");
    // id, version, timestamp, correlationId, title, content; empty when refused
    QTest::addColumn<QStringList>("fields");

    // An empty list marks a row whose document Parse must refuse; parse then expects all six
    // fields to still read "old".
    const QStringList refused;
    QTest::newRow("header only")
        << QByteArray(R"({"id":"1","timestamp":"t","correlationId":"c"})")
        << QStringList{"1", "", "t", "c", "", ""};
    QTest::newRow("everything, extra members ignored")
        << QByteArray(R"({"id":"1","version":"2","timestamp":"t","correlationId":"c","x":[],
                          "request":{"title":"안내:홍길동","content":"호출","y":{}}})")
        << QStringList{"1", "2", "t", "c", "안내:홍길동", "호출"};
    // A null id is accepted and reads as empty text; version is absent and also stays empty.
    QTest::newRow("null required member counts as present")
        << QByteArray(R"({"id":null,"timestamp":"t","correlationId":"c"})")
        << QStringList{"", "", "t", "c", "", ""};
    // Scalars of any kind are read as their text: -42 gives "-42", 1.5 gives "1.5", and true and
    // false give "true" and "false".
    QTest::newRow("scalars read as text")
        << QByteArray(R"({"id":-42,"version":1.5,"timestamp":true,"correlationId":false})")
        << QStringList{"-42", "1.5", "true", "false", "", ""};
    QTest::newRow("request empty") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":{}})")
                                   << QStringList{"1", "", "t", "c", "", ""};
    QTest::newRow("request null") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":null})")
                                  << QStringList{"1", "", "t", "c", "", ""};
    QTest::newRow("title without content") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":{"title":"대기"}})")
                                           << QStringList{"1", "", "t", "c", "대기", ""};
    // 1 << 20 is 1048576 characters. It is built once as a QString, so the document and the
    // expected content come from the same text.
    const QString longContent(1 << 20, QLatin1Char('x'));
    QTest::newRow("1 MB content stays whole")
        << R"({"id":"1","timestamp":"t","correlationId":"c","request":{"content":")"
               + longContent.toUtf8() + R"("}})"
        << QStringList{"1", "", "t", "c", "", longContent};

    // Every row from here on must be refused: a required member is missing, the root is not an
    // object, or a member holds an object or array where text is read.
    QTest::newRow("no timestamp") << QByteArray(R"({"id":"1","correlationId":"c"})") << refused;
    // Member names are matched with case, so "ID" does not count as "id" and the document lacks a
    // required member.
    QTest::newRow("name differs in case")
        << QByteArray(R"({"ID":"1","timestamp":"t","correlationId":"c"})") << refused;
    QTest::newRow("null root") << QByteArray("null") << refused;
    QTest::newRow("array root") << QByteArray(R"([{"id":"1"}])") << refused;
    QTest::newRow("string root") << QByteArray(R"("id")") << refused;
    QTest::newRow("number root") << QByteArray("7") << refused;
    QTest::newRow("id is an object")
        << QByteArray(R"({"id":{},"timestamp":"t","correlationId":"c"})") << refused;
    QTest::newRow("version is an array")
        << QByteArray(R"({"id":"1","version":[1],"timestamp":"t","correlationId":"c"})")
        << refused;
    QTest::newRow("request is an array") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":["title"]})") << refused;
    QTest::newRow("request is text") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":"title"})") << refused;
    QTest::newRow("title is an array") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":{"title":["a"]}})")
                                       << refused;
    QTest::newRow("content is an object") << QByteArray(
        R"({"id":"1","timestamp":"t","correlationId":"c","request":{"content":{}}})")
                                          << refused;
}

// A refused document leaves the record as it was, header included.
void RobotMqttMsgTest::parse()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, fields);

    SendMessageReceiveRobotMqttMsg msg;
    // The chained assignment gives all six fields the same marker. A refusal then shows whether
    // any field was touched, including header fields that were read before a later member failed.
    msg.id = msg.version = msg.timestamp = msg.correlationId = msg.title = msg.content = "old";
    const Json::Value root = ParseJson(document);
    // This copy lets the last check show that Parse did not change the value it was given.
    const Json::Value before = root;

    const bool accepted = msg.Parse(root);
    QCOMPARE(accepted, !fields.isEmpty());
    // When Parse refuses, the expected list is six copies of "old".
    QCOMPARE(Fields(msg), accepted ? fields : QStringList(6, "old"));
    // GetTitle and GetContent return UTF-8 bytes; decoding them lets the Korean rows compare as
    // text with the stored fields.
    QCOMPARE(QString::fromUtf8(msg.GetTitle()), Fields(msg)[4]);
    QCOMPARE(QString::fromUtf8(msg.GetContent()), Fields(msg)[5]);
    QVERIFY(root == before);
}

void RobotMqttMsgTest::buildHeader()
{
    // BuildHeader takes its timestamp from the clock, so a fixed time makes the expected JSON
    // exact to the second.
    FakeClock clock;
    clock.SetTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));

    Json::Value fresh;
    QVERIFY(RobotMqttMsg::BuildHeader("m-1", fresh));
    // A fresh value gets exactly three members: id, version "1" and timestamp, with no others.
    QVERIFY(fresh == ParseJson(R"({"id":"m-1","version":"1","timestamp":"2026-03-04 05:06:07"})"));

    // Given an existing object, BuildHeader overwrites id, keeps unrelated members such as "keep",
    // and adds version and timestamp.
    Json::Value existing = ParseJson(R"({"id":"old","keep":2})");
    QVERIFY(RobotMqttMsg::BuildHeader("m-2", existing));
    QCOMPARE(Members(existing), QStringList({"id", "keep", "timestamp", "version"}));
    QCOMPARE(existing["id"].asString(), std::string("m-2"));
    QCOMPARE(existing["keep"].asInt(), 2);
}

void RobotMqttMsgTest::buildResponse_data()
{
    QTest::addColumn<QByteArray>("correlationId"); // null when empty
    QTest::addColumn<int>("resultCode");
    QTest::addColumn<QByteArray>("expected");

    // With no correlation id the response has no correlationId member at all. The result code is
    // written as text, so 0 becomes "0".
    QTest::newRow("no correlation id")
        << QByteArray() << 0
        << QByteArray(R"({"id":"r","timestamp":"2026-12-14 23:59:59","resultCode":"0",
                          "resultMessage":"완료"})");
    // A negative result code keeps its sign in the text: -12 becomes "-12".
    QTest::newRow("correlation id, negative code")
        << QByteArray("c-9") << -12
        << QByteArray(R"({"id":"r","timestamp":"2026-12-14 23:59:59","correlationId":"c-9",
                          "resultCode":"-12","resultMessage":"완료"})");
}

void RobotMqttMsgTest::buildResponse()
{
    QFETCH(QByteArray, correlationId);
    QFETCH(int, resultCode);
    QFETCH(QByteArray, expected);

    FakeClock clock;
    clock.SetTime(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    Json::Value target;
    // An empty row value is passed on as a null pointer rather than as an empty string, which
    // tests the no-member case.
    QVERIFY(RobotMqttMsg::BuildResponse("r", correlationId.isEmpty() ? nullptr : correlationId.constData(),
                                        resultCode, "완료", target));
    QVERIFY(target == ParseJson(expected));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication and runs every private slot as a test.
QTEST_GUILESS_MAIN(RobotMqttMsgTest)
#include "RobotMqttMsgTest.moc"
