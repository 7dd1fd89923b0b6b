/*
 * Tests the narrow-text conversions and the clock singleton. Strings go from UTF-8 or wide text
 * through the narrow form and back. A FakeClock must take over Clock::Instance() only while it
 * exists, and the local time must follow a change of TZ.
 */
#include "Clock.h"
#include "FakeClock.h"
#include "NarrowText.h"

#include <QtTest>

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void narrowFromUtf8_data();
    void narrowFromUtf8();
    void wideRoundTrip();
    void fakeClockReplacesAndRestores();
    void localTimeFollowsTimeZone();
};

void PlatformTest::narrowFromUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("wide");
    QTest::newRow("ascii") << QByteArray("idle") << QStringLiteral("idle");
    QTest::newRow("korean") << QByteArray("안내 중") << QStringLiteral("안내 중");
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << QStringLiteral("a\uFFFDb");
    // A truncated sequence gives one U+FFFD per leftover byte, two here for its two bytes.
    QTest::newRow("cut sequence") << QByteArray("x\xea\xb0") << QStringLiteral("x\uFFFD\uFFFD");
}

void PlatformTest::narrowFromUtf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, wide);
    const std::string narrow = platform::NarrowFromUtf8(utf8.constData());
    QCOMPARE(platform::WideFromNarrow(narrow), wide);
    QCOMPARE(QByteArray::fromStdString(platform::Utf8FromNarrow(narrow)), wide.toUtf8());
}

void PlatformTest::wideRoundTrip()
{
    const QString text = QStringLiteral("남은 호출 수: 3개 [Lee] 님 (추가)");
    QCOMPARE(platform::WideFromNarrow(platform::NarrowFromWide(text)), text);
}

void PlatformTest::fakeClockReplacesAndRestores()
{
    const platform::Clock* system = &platform::Clock::Instance();
    {
        FakeClock clock;
        clock.SetTick(0xFFFFFFF0u);
        clock.AdvanceTick(0x20);
        // The tick counter is 32 bits wide, so 0xFFFFFFF0 plus 0x20 wraps to 0x10.
        QCOMPARE(platform::Clock::Instance().TickCount(), 0x10u);
        const QDateTime when(QDate(2026, 12, 14), QTime(9, 59, 0));
        clock.SetTime(when);
        QCOMPARE(platform::Clock::Instance().CurrentTime(), when);
    }
    // Once the fake goes out of scope, Instance() must return the system clock again.
    QCOMPARE(&platform::Clock::Instance(), system);
    const std::uint32_t first = system->TickCount();
    QVERIFY(system->TickCount() - first < 1000u);
    // The system clock's current time is expected to carry whole seconds, with no milliseconds.
    QCOMPARE(system->CurrentTime().time().msec(), 0);
}

// A change of the system's time zone shows in the local time within a second.
void PlatformTest::localTimeFollowsTimeZone()
{
    const QByteArray saved = qgetenv("TZ");
    const auto offsetUnder = [](const char* zone) {
        qputenv("TZ", zone);
        // The wait lets the clock's view of the time zone catch up, as the comment above allows up
        // to a second.
        QThread::msleep(1100);
        return platform::Clock::Instance().CurrentTime().offsetFromUtc();
    };
    QCOMPARE(offsetUnder("UTC0"), 0);
    // POSIX TZ counts offsets west of UTC, so KST-9 is 9 hours east: 9 * 3600 = 32400 seconds.
    QCOMPARE(offsetUnder("KST-9"), 9 * 3600);
    // isNull tells an unset TZ apart from an empty one, so each is restored as it was.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "PlatformTest.moc"
