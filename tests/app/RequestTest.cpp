/*
 * Drives the main window through a live broker and checks how `server/sendMessage` documents
 * change its status labels, request list 101, received list 104 and receive label 1009. One
 * fixture is shared by the data-driven rows. Each row first calls SetBase to bring the labels and
 * list 101 to known texts at a set time, then moves the fake clock, publishes, and waits with QTRY
 * macros for the window to catch up. Checks compare label texts and line counts. For markup they
 * compare the width of drawn ink.
 */
#include "FakeClock.h"
#include "MonitorFixture.h"
#include "Resource.h"
#include "StaticText.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// What a row expects of a status line when the row's requests leave it alone.
const QString kept = QStringLiteral("-");

// Requests that set both pairs of status lines to known texts before a row.
const QString baseRobotTitle = QStringLiteral("guide:guide:Base");
// The expected texts follow the same patterns as the statusLines rows, with the words of the base
// titles set into them.
const QString baseRobotState = QStringLiteral("안내 중(안내)");
const QString baseRobotDesc = QStringLiteral("[Base]님");
const QString baseCallTitle = QStringLiteral("call:9:cancel:Base");
const QString baseCallState = QStringLiteral("남은 호출 수: 9개");
const QString baseCallDesc = QStringLiteral("[Base] 님 (취소)");

// The width of the ink drawn in `area` of `widget`: the columns between the
// first and the last one that hold a pixel darker than the background.
int InkWidth(QWidget* widget, const QRect& area)
{
    // grab renders the widget into a pixmap, so the measure does not depend on the window being on
    // top.
    const QImage image = widget->grab().toImage();
    // Starting with left past right makes an area with no ink give 0: for columns 0..9, -1 - 10 +
    // 1 is clamped by the max below.
    int left = area.right() + 1;
    int right = area.left() - 1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Ink means a gray level under 128, which assumes dark text on a light background.
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return std::max(0, right - left + 1);
}

QDateTime At(const char* time)
{
    // Every test uses the same day, so only the time of day varies; a string QTime cannot parse
    // gives an invalid time.
    return QDateTime(QDate(2024, 5, 6), QTime::fromString(QString::fromLatin1(time)));
}

} // namespace

// Requests published to a real broker reach the window through its own
// timers; every check reads the controls by their ids.
class RequestTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statusLines_data();
    void statusLines();
    void content_data();
    void content();
    void ignoredMessages_data();
    void ignoredMessages();
    void receiveStatusFigure();
    void markupIsDrawnAsText();

private:
    // Sets both status pairs to the base texts at `time`; list 0 then holds
    // the two base lines alone.
    void SetBase(const QDateTime& time);

    // The tests set this, and their checks expect the window's time readings to follow it.
    FakeClock m_clock;
    // Shared by all tests except receiveStatusFigure, which builds its own.
    std::unique_ptr<MonitorFixture> m_monitor;
};

void RequestTest::initTestCase()
{
    m_monitor = std::make_unique<MonitorFixture>();
    m_monitor->Start();
}

void RequestTest::cleanupTestCase()
{
    m_monitor.reset();
}

void RequestTest::SetBase(const QDateTime& time)
{
    // Set before publishing, so later checks can expect the base receipt time in label 1009.
    m_clock.SetTime(time);
    // The check for exactly two lines below relies on this click leaving list 101 empty first.
    QTest::mouseClick(m_monitor->dlg->findChild<QPushButton*>("1003"), Qt::LeftButton);
    m_monitor->Publish(Request(baseRobotTitle, "base"));
    m_monitor->Publish(Request(baseCallTitle, "base"));
    // Waiting for both lines means both requests were handled before the labels are read.
    QTRY_COMPARE(m_monitor->Lines(101).size(), 2);
    QCOMPARE(m_monitor->Label(1005)->text(), baseRobotState);
    QCOMPARE(m_monitor->Label(1008)->text(), baseCallDesc);
}

void RequestTest::statusLines_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QStringList>("lines"); // 1005, 1007, 1006, 1008

    // Each content names its title, so rows with several titles get distinct lines in list 101.
    const auto row = [](const char* name, const QStringList& titles, const QStringList& lines) {
        QList<QByteArray> requests;
        for (const QString& title : titles)
            requests << Request(title, QStringLiteral("content of %1").arg(title));
        QTest::newRow(name) << requests << lines;
    };
    row("idle", {"idle"}, {"대기 중", "", kept, kept});
    row("idle, more words", {"idle:x:y"}, {"대기 중", "", kept, kept});
    row("guide start", {"guide:start:Kim"}, {"안내 중(시작)", "[Kim]님", kept, kept});
    row("guide call", {"guide:call:Kim"}, {"안내 중(호출)", "[Kim]님", kept, kept});
    row("guide abort", {"guide:abort:Kim"}, {"안내 중(중지)", "[Kim]님", kept, kept});
    row("guide ok, extra word", {"guide:ok:Kim:extra"}, {"안내 중(완료)", "[Kim]님", kept, kept});
    row("guide, unknown code", {"guide:wait:Kim"}, {"안내 중()", "[Kim]님", kept, kept});
    // A guide title needs a third word: with two nothing changes, and words past the third are
    // ignored.
    row("guide, two words", {"guide:start"}, {kept, kept, kept, kept});
    // Empty words between separators are skipped, so this reads as guide, abort, Kim.
    row("runs of separators", {"::guide::abort:::Kim:"}, {"안내 중(중지)", "[Kim]님", kept, kept});
    // Blanks inside a word are kept, leading and trailing ones included.
    row("Korean name with blanks", {"guide:start: 김 철수 "}, {"안내 중(시작)", "[ 김 철수 ]님", kept, kept});
    row("return", {"return"}, {"복귀 중", "", kept, kept});
    row("accept", {"accept"}, {"접수 중", "", kept, kept});
    row("call add", {"call:3:add:Lee"}, {kept, kept, "남은 호출 수: 3개", "[Lee] 님 (추가)"});
    row("call remove", {"call:1:remove:Lee"}, {kept, kept, "남은 호출 수: 1개", "[Lee] 님 (삭제)"});
    // The count is shown as given, with no check that it is a number; an unknown action leaves the
    // parentheses empty.
    row("call, count not a number", {"call:many:ignore:Lee"}, {kept, kept, "남은 호출 수: many개", "[Lee] 님 (무시)"});
    row("call, unknown action", {"call:0:done:Lee"}, {kept, kept, "남은 호출 수: 0개", "[Lee] 님 ()"});
    row("call, three words", {"call:3:add"}, {kept, kept, kept, kept});
    // The words reach the labels unchanged, with no second substitution of the placeholders they
    // contain.
    row("call, placeholders in words", {"call:%1:add:%2"}, {kept, kept, "남은 호출 수: %1개", "[%2] 님 (추가)"});
    // The first word matches case-sensitively and untrimmed; any other first word changes nothing.
    row("first word with case", {"Idle"}, {kept, kept, kept, kept});
    row("first word with a blank", {" idle"}, {kept, kept, kept, kept});
    row("unknown first word", {"dance:now"}, {kept, kept, kept, kept});
    row("empty title", {""}, {kept, kept, kept, kept});
    row("only separators", {":::"}, {kept, kept, kept, kept});
    row("guide, then idle", {"guide:start:Kim", "idle"}, {"대기 중", "", kept, kept});
    // A call request leaves the robot pair alone and idle leaves the call pair alone, so each pair
    // keeps its last text.
    row("call, then idle", {"call:3:add:Lee", "idle"}, {"대기 중", "", "남은 호출 수: 3개", "[Lee] 님 (추가)"});

    // A missing request or title changes no label, while null header members still let a request
    // through.
    QTest::newRow("no request")
        << QList<QByteArray>{R"({"id":"1","timestamp":"t","correlationId":"c"})"} << QStringList{kept, kept, kept, kept};
    QTest::newRow("request without title")
        << QList<QByteArray>{R"({"id":"1","timestamp":"t","correlationId":"c","request":{"content":"x"}})"}
        << QStringList{kept, kept, kept, kept};
    QTest::newRow("null members")
        << QList<QByteArray>{R"({"id":null,"timestamp":null,"correlationId":null,"request":{"title":"return"}})"}
        << QStringList{"복귀 중", "", kept, kept};
}

void RequestTest::statusLines()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QStringList, lines);

    // Base at 10:00:00 and requests at 10:20:30: the last receipt then equals the time now set, so
    // its figure reads 0.
    SetBase(At("10:00:00"));
    m_clock.SetTime(At("10:20:30"));
    for (const QByteArray& request : requests)
        m_monitor->Publish(request);
    // Every published document here, even one that changes no label, is expected to add one line
    // to list 101; the count tells when all were handled.
    QTRY_COMPARE(m_monitor->Lines(101).size(), 2 + requests.size());

    const QStringList base{baseRobotState, baseRobotDesc, baseCallState, baseCallDesc};
    const int ids[] = {1005, 1007, 1006, 1008};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_monitor->Label(ids[i])->text(), lines[i] == kept ? base[i] : lines[i]);
    QCOMPARE(m_monitor->Label(1009)->text(), QStringLiteral("last receive: 10:20:30 (0)"));
}

void RequestTest::content_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("line");

    const QString ascii = QString(2000, u'a');
    // Content is cut to at most 1023 bytes of UTF-8: 2000 letters give 1023, and exactly 1023
    // passes whole.
    QTest::newRow("2000 bytes") << ascii << ascii.left(1023);
    QTest::newRow("1023 bytes") << ascii.left(1023) << ascii.left(1023);
    // "가" takes three bytes: 1 + 340 * 3 = 1021, and the next one would end at 1024.
    QTest::newRow("cut between characters") << "a" + QString(700, u'가') << "a" + QString(340, u'가');
    QTest::newRow("empty") << "" << "";
    // Content ends at its first zero character.
    QTest::newRow("ends at a zero character") << QStringLiteral("ab") + QChar(0) + "cd" << "ab";
}

void RequestTest::content()
{
    QFETCH(QString, content);
    QFETCH(QString, line);

    SetBase(At("10:00:00"));
    m_clock.SetTime(At("11:22:33"));
    m_monitor->Publish(Request("idle", content));
    QTRY_COMPARE(m_monitor->Lines(101).size(), 3);
    // A line is the receive time, two blanks, then the cut content.
    QCOMPARE(m_monitor->Lines(101).last(), QStringLiteral("11:22:33  ") + line);
}

void RequestTest::ignoredMessages_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");

    // Each row is expected to be dropped whole: no line in list 101, no label change and no new
    // receipt time.
    const QByteArray request = Request("idle", "ignored");
    QTest::newRow("longer topic") << "server/sendMessage/x" << request;
    QTest::newRow("topic with case") << "server/SendMessage" << request;
    QTest::newRow("other topic") << "server/other" << request;
    // A missing header member, one named with other case, or one of the wrong JSON type makes the
    // document dropped, unlike the null members row.
    QTest::newRow("no correlationId")
        << "server/sendMessage" << QByteArray(R"({"id":"1","timestamp":"t","request":{"title":"idle"}})");
    QTest::newRow("no id, name with case")
        << "server/sendMessage" << QByteArray(R"({"ID":"1","timestamp":"t","correlationId":"c"})");
    QTest::newRow("not JSON") << "server/sendMessage" << QByteArray("idle");
    QTest::newRow("array") << "server/sendMessage" << QByteArray(R"(["idle"])");
    QTest::newRow("number") << "server/sendMessage" << QByteArray("42");
    QTest::newRow("request is an array")
        << "server/sendMessage" << QByteArray(R"({"id":"1","timestamp":"t","correlationId":"c","request":[1]})");
    QTest::newRow("title is an object")
        << "server/sendMessage"
        << QByteArray(R"({"id":"1","timestamp":"t","correlationId":"c","request":{"title":{"a":1}}})");
    QTest::newRow("id is an array")
        << "server/sendMessage" << QByteArray(R"({"id":[1],"timestamp":"t","correlationId":"c"})");
}

void RequestTest::ignoredMessages()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);

    SetBase(At("10:00:00"));
    m_clock.SetTime(At("10:30:07"));
    // A unique tail makes the row's payload recognisable in the received list.
    static int serial = 0;
    // serial grows across rows, so row n appends n blanks and equal payloads in two rows still
    // give distinct lines in list 104.
    const QByteArray marked = payload + QByteArray(" ").repeated(++serial);
    m_monitor->Publish(marked, topic);
    // The received list shows the payload once the window has handled it.
    QTRY_VERIFY(m_monitor->Lines(104).contains(QStringLiteral("10:30:07  ") + QString::fromUtf8(marked)));

    // With the payload already in list 104, only the two base lines here shows the document was
    // dropped.
    QCOMPARE(m_monitor->Lines(101).size(), 2);
    QCOMPARE(m_monitor->Label(1005)->text(), baseRobotState);
    QCOMPARE(m_monitor->Label(1007)->text(), baseRobotDesc);
    QCOMPARE(m_monitor->Label(1006)->text(), baseCallState);
    QCOMPARE(m_monitor->Label(1008)->text(), baseCallDesc);
    // The receipt time is still the base one; the figure after it depends on the time now set and
    // is not checked.
    QVERIFY(m_monitor->Label(1009)->text().startsWith(QStringLiteral("last receive: 10:00:00 (")));
}

void RequestTest::receiveStatusFigure()
{
    m_clock.SetTime(At("09:59:00"));
    // Built after the clock is set, so its start time is 09:59:00 and nothing has been received
    // yet.
    MonitorFixture monitor;
    monitor.Start();
    QLabel* status = monitor.Label(1009);

    m_clock.SetTime(At("09:59:05"));
    QTRY_COMPARE(status->text(), QStringLiteral("init: 09:59:00 (5)"));
    m_clock.SetTime(At("09:59:07"));
    QTRY_COMPARE(status->text(), QStringLiteral("init: 09:59:00 (7)"));
    // The figures match elapsed seconds taken modulo 60 with C++'s sign rule: 65 s gives 5, and
    // -30 s stays -30.
    m_clock.SetTime(At("10:00:05"));
    QTRY_COMPARE(status->text(), QStringLiteral("init: 09:59:00 (5)"));

    m_clock.SetTime(At("10:00:00"));
    // An unknown title changes no status line but still counts as a receipt, which switches the
    // label to last receive.
    monitor.Publish(Request("unknown", "x"));
    QTRY_COMPARE(status->text(), QStringLiteral("last receive: 10:00:00 (0)"));
    m_clock.SetTime(At("10:01:05"));
    QTRY_COMPARE(status->text(), QStringLiteral("last receive: 10:00:00 (5)"));

    // The clock set back behind the last receipt.
    m_clock.SetTime(At("09:59:30"));
    // The figure is not clamped at zero when the clock goes back.
    QTRY_COMPARE(status->text(), QStringLiteral("last receive: 10:00:00 (-30)"));
}

// A name or content in markup is drawn as its characters: the tags take room
// on screen, where rich text would draw the name alone, in bold.
void RequestTest::markupIsDrawnAsText()
{
    SetBase(At("10:00:00"));
    auto* detail = qobject_cast<platform::StaticText*>(m_monitor->Label(IDC_ROBOT_DESC));
    QVERIFY(detail);
    // The width the tags would add if drawn as plain characters in the label's drawing font.
    const int tags = QFontMetrics(detail->DrawingFont()).horizontalAdvance(QStringLiteral("<b></b>"));

    m_monitor->Publish(Request("guide:start:Kim", "Kim"));
    QTRY_COMPARE(detail->text(), QStringLiteral("[Kim]님"));
    const int plain = InkWidth(detail, detail->contentsRect());
    m_monitor->Publish(Request("guide:start:<b>Kim</b>", "<b>Kim</b>"));
    QTRY_COMPARE(detail->text(), QStringLiteral("[<b>Kim</b>]님"));
    // Half the tag width leaves slack for glyph differences; rich text would draw no tag
    // characters at all.
    QVERIFY2(InkWidth(detail, detail->contentsRect()) > plain + tags / 2,
             qPrintable(QStringLiteral("%1 against %2").arg(InkWidth(detail, detail->contentsRect())).arg(plain)));

    platform::ListBox* list = m_monitor->List(101);
    QTRY_COMPARE(list->count(), 4);
    const int listTags = QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("<b></b>"));
    const auto lineInk = [&](int line) {
        // The item rect is clipped to the visible viewport before measuring.
        return InkWidth(list->viewport(), list->visualItemRect(list->item(line)).intersected(list->viewport()->rect()));
    };
    QVERIFY2(lineInk(3) > lineInk(2) + listTags / 2,
             qPrintable(QStringLiteral("%1 against %2").arg(lineInk(3)).arg(lineInk(2))));
}

// Creates the QApplication the widgets need and runs the private slots in declaration order.
QTEST_MAIN(RequestTest)
#include "RequestTest.moc"
