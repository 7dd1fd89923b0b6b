/*
 * Tests that StaticText draws each text in the largest pixel size that fits its box. initTestCase
 * registers a TrueType font, built in memory, whose "1" is half as wide as the other digits, then
 * checks its measured widths. Each test sets fonts and texts on a control and compares the size of
 * DrawingFont with LargestFittingSize, a search over every size, so a size kept from an earlier
 * text or font shows up as a mismatch.
 */
#include "StaticText.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtEndian>
#include <QtTest>

namespace {

// A TrueType font whose digits differ in width, as proportional figures do:
// "1" is half as wide as the other nine. It has a blank and the ten digits,
// each a plain box.
QByteArray UnevenDigitsFont()
{
    // Appends each value in big-endian byte order, as the font tables store them, and returns
    // itself so calls can be chained.
    struct Writer {
        QByteArray bytes;
        Writer& u16(int value)
        {
            const quint16 big = qToBigEndian(quint16(value));
            bytes.append(reinterpret_cast<const char*>(&big), 2);
            return *this;
        }
        Writer& u32(quint32 value)
        {
            const quint32 big = qToBigEndian(value);
            bytes.append(reinterpret_cast<const char*>(&big), 4);
            return *this;
        }
    };
    constexpr int glyphCount = 12; // .notdef, blank, "0" to "9"
    // Glyph 3 is "1" at 300 units; the other digits take 600, so twelve "0" need 7200 units
    // against 3600 for twelve "1".
    const auto advance = [](int glyph) { return glyph == 0 ? 500 : glyph == 1 ? 250 : glyph == 3 ? 300 : 600; };

    Writer head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(1000);
    head.u32(0).u32(0).u32(0).u32(0);
    head.u16(0).u16(0).u16(600).u16(700).u16(0).u16(8).u16(2).u16(0).u16(0);
    Writer hhea;
    hhea.u32(0x00010000).u16(800).u16(-200).u16(0).u16(600).u16(0).u16(0).u16(600).u16(1).u16(0).u16(0);
    hhea.u16(0).u16(0).u16(0).u16(0).u16(0).u16(glyphCount);
    Writer maxp;
    maxp.u32(0x00010000).u16(glyphCount).u16(4).u16(1).u16(0).u16(0).u16(2);
    for (int i = 0; i < 9; ++i)
        maxp.u16(0);
    Writer hmtx, glyf, loca;
    // Each glyph's offset is stored halved, and glyphs 0 and 1 add no outline data, so their
    // offsets equal the next one and they stay empty.
    for (int glyph = 0; glyph < glyphCount; ++glyph) {
        const int width = advance(glyph);
        hmtx.u16(width).u16(glyph < 2 ? 0 : 50);
        loca.u16(glyf.bytes.size() / 2);
        if (glyph < 2)
            continue;
        // Each digit is a single four-point contour, a box inset 50 units from each side of its
        // advance and 700 units high.
        glyf.u16(1).u16(50).u16(0).u16(width - 50).u16(700).u16(3).u16(0);
        glyf.bytes.append(4, '\x01');
        glyf.u16(50).u16(width - 100).u16(0).u16(-(width - 100));
        glyf.u16(0).u16(0).u16(700).u16(0);
    }
    // One more offset after the last glyph marks where its data ends.
    loca.u16(glyf.bytes.size() / 2);
    Writer cmap;
    cmap.u16(0).u16(1).u16(3).u16(1).u32(12);
    cmap.u16(4).u16(40).u16(0).u16(6).u16(4).u16(1).u16(2);
    // Two segments map the blank and "0" to "9"; the delta adds to the code, so "1" (0x31) plus 2
    // - 0x30 gives glyph 3.
    cmap.u16(0x20).u16(0x39).u16(0xFFFF).u16(0);
    cmap.u16(0x20).u16(0x30).u16(0xFFFF);
    cmap.u16(1 - 0x20).u16(2 - 0x30).u16(1);
    cmap.u16(0).u16(0).u16(0);
    Writer name;
    const QStringList names = {"Uneven Digits", "Regular", "Uneven Digits", "UnevenDigits-Regular"};
    const int nameIds[] = {1, 2, 4, 6};
    // The strings start after the 6-byte header and one 12-byte record per name, and are stored as
    // UTF-16 in big-endian order.
    name.u16(0).u16(names.size()).u16(6 + 12 * names.size());
    Writer strings;
    for (int i = 0; i < names.size(); ++i) {
        name.u16(3).u16(1).u16(0x409).u16(nameIds[i]).u16(names[i].size() * 2).u16(strings.bytes.size());
        for (const QChar c : names[i])
            strings.u16(c.unicode());
    }
    name.bytes += strings.bytes;
    Writer post;
    post.u32(0x00030000).u32(0).u16(-100).u16(50);
    for (int i = 0; i < 5; ++i)
        post.u32(0);

    const std::pair<const char*, const QByteArray*> tables[] = {
        {"cmap", &cmap.bytes}, {"glyf", &glyf.bytes}, {"head", &head.bytes}, {"hhea", &hhea.bytes},
        {"hmtx", &hmtx.bytes}, {"loca", &loca.bytes}, {"maxp", &maxp.bytes}, {"name", &name.bytes},
        {"post", &post.bytes},
    };
    const int tableCount = int(std::size(tables));
    Writer font;
    // For nine tables the largest power of two is 8: 8 * 16 = 128, its log is 3, and 9 * 16 - 128
    // leaves 16.
    font.u32(0x00010000).u16(tableCount).u16(128).u16(3).u16(tableCount * 16 - 128);
    QByteArray data;
    // Table data starts after the 12-byte header and one 16-byte directory entry per table.
    int offset = 12 + 16 * tableCount;
    for (const auto& [tag, table] : tables) {
        QByteArray padded = *table;
        // Each table is padded to a multiple of four bytes; its checksum is the sum of those
        // words, while the stated length stays unpadded.
        padded.append((4 - padded.size() % 4) % 4, '\0');
        quint32 sum = 0;
        for (int i = 0; i < padded.size(); i += 4)
            sum += qFromBigEndian<quint32>(padded.constData() + i);
        font.bytes.append(tag, 4);
        font.u32(sum).u32(offset).u32(table->size());
        data += padded;
        offset += padded.size();
    }
    return font.bytes + data;
}

// The largest pixel size of the font, up to its own, at which the text fits
// the box, found by trying every size; one pixel when none fits.
int LargestFittingSize(const QFont& font, const QRect& box, const QString& text)
{
    QFont sized = font;
    // Starts at the font's own pixel size and steps down, stopping before 1, which is the answer
    // when no larger size fits.
    for (int size = QFontInfo(font).pixelSize(); size > 1; --size) {
        sized.setPixelSize(size);
        if (QFontInfo(sized).pixelSize() <= box.height() && QFontMetrics(sized).horizontalAdvance(text) <= box.width())
            return size;
    }
    return 1;
}

} // namespace

class StaticTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fitsEachNewText_data();
    void fitsEachNewText();
    void fitsInItsNewFont();
};

void StaticTextTest::initTestCase()
{
    const int id = QFontDatabase::addApplicationFontFromData(UnevenDigitsFont());
    // The family name must match exactly, because the rows below select the font by that name.
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{"Uneven Digits"});
    QFont font(QStringLiteral("Uneven Digits"));
    font.setPixelSize(24);
    // At 24 pixels twelve "0" measure 173 and twelve "1" 86, the halved width that the uneven row
    // depends on.
    QCOMPARE(QFontMetrics(font).horizontalAdvance(QStringLiteral("000000000000")), 173);
    QCOMPARE(QFontMetrics(font).horizontalAdvance(QStringLiteral("111111111111")), 86);
}

void StaticTextTest::fitsEachNewText_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("texts");

    // Twelve digits of the even font need 173 pixels at 24; twelve "1" of the
    // uneven font 86, twelve "0" 173.
    const QStringList counter = {"000000000000", "111111111111", "100000000001", "000000000000", "111111111111"};
    // The texts alternate wide and narrow, so the size must both shrink and grow back as the texts
    // change.
    QTest::newRow("uneven digits") << "Uneven Digits" << counter;
    QTest::newRow("even digits") << "Noto Sans CJK KR" << counter;
    QTest::newRow("even digits, a counter")
        << "Noto Sans CJK KR"
        << QStringList{"last receive: 15:42:50 (8)", "last receive: 15:42:50 (9)", "last receive: 15:42:50 (10)",
                       "last receive: 15:42:51 (11)", "init: 15:42:50 (59)", "last receive: 15:42:50 (0)"};
    // The width at full size points one size too low for the third Hangul
    // text and the Arabic one.
    QTest::newRow("Latin") << "Noto Sans CJK KR"
                           << QStringList{"Kimberly-Anne Fitzgerald", "Kim", "Wolfgang Amadeus Mozart-Schwarzenegger",
                                          QString(200, u'W'), "illiterate little lilies"};
    QTest::newRow("Hangul") << "Noto Sans CJK KR"
                            << QStringList{"남은 호출 수: 3개", "대기 중", "[김철수] 님 (취소)",
                                           "가나다라마바사아자차카타파하가나다라"};
    QTest::newRow("many scripts")
        << "Noto Sans CJK KR"
        << QStringList{"Ωμέγα Жизнь Արամ שלום سلام", "ไทย ქართ ሰላም ᏣᎳᎩ Ελληνικά",
                       "→⌘ ひらがな カタカナ 漢字 한국어 🌸😀 𝐀𝐁", "مرحبا بالعالم العربي الجميل",
                       "[Ωμέγα ไทย 漢字 한국어 🌸]님", "a\u0301e\u0301i\u0301o\u0301u\u0301 n\u0303 c\u0327 combining marks"};
}

// Each text is drawn in the largest pixel size at which it fits its box,
// whatever the text before it needed.
void StaticTextTest::fitsEachNewText()
{
    QFETCH(QString, family);
    QFETCH(QStringList, texts);

    QWidget window;
    platform::StaticText control(QString(), &window);
    QFont font(family);
    font.setPixelSize(24);
    control.setFont(font);
    control.setGeometry(0, 0, 168, 34);
    // Fails rather than silently measuring a fallback when the named family is not installed.
    QCOMPARE(QFontInfo(font).family(), family);
    for (const QString& text : texts) {
        control.setText(text);
        // The expected size is found afresh for each text, so a size carried over from the text
        // before cannot pass.
        QCOMPARE(QFontInfo(control.DrawingFont()).pixelSize(), LargestFittingSize(font, control.contentsRect(), text));
    }
}

// A control given another font fits its text in that font, not in the sizes
// it measured of the font before.
void StaticTextTest::fitsInItsNewFont()
{
    QWidget window;
    platform::StaticText control(QStringLiteral("Kimberly-Anne Fitzgerald-Montgomery"), &window);
    control.setGeometry(0, 0, 168, 34);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(24);
    // Going from regular to bold and back checks that the size is worked out again for each font,
    // not taken from a cache.
    for (const bool bold : {false, true, false}) {
        font.setBold(bold);
        control.setFont(font);
        const QFont drawing = control.DrawingFont();
        // The drawing font must keep the new weight, not only a new size.
        QCOMPARE(drawing.bold(), bold);
        QCOMPARE(QFontInfo(drawing).pixelSize(), LargestFittingSize(font, control.contentsRect(), control.text()));
    }
}

QTEST_MAIN(StaticTextTest)
#include "StaticTextTest.moc"
