#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <optional>

namespace platform {
namespace {

const QByteArray kUtf16Mark("\xFF\xFE", 2);

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameName(QStringView a, QStringView b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](QChar x, QChar y) { return FoldAscii(x.unicode()) == FoldAscii(y.unicode()); });
}

// The name of a section line: what follows '[' up to ']' or the end of the line.
std::optional<QString> SectionName(const QString& text)
{
    const QString line = text.trimmed();
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.indexOf(u']');
    return line.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

struct Entry {
    QString key;
    QString value;
};

std::optional<Entry> EntryOf(const QString& text)
{
    const QString line = text.trimmed();
    if (line.startsWith(u';') || line.startsWith(u'#') || line.startsWith(u'['))
        return std::nullopt;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return Entry{line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
}

int LeadingNumber(QStringView text)
{
    constexpr qint64 kMin = std::numeric_limits<int>::min();
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    qsizetype i = 0;
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        ++i;
    qint64 number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = std::min(number * 10 + (text[i].unicode() - u'0'), kMax + 1);
    return static_cast<int>(std::clamp(negative ? -number : number, kMin, kMax));
}

struct Line {
    QByteArray content; // as in the file, without the line end
    QByteArray end;     // LF or CR LF as in the file; empty on a last line without one
    QString text;
};

// The file as lines in its own encoding, so that lines nobody changes go back
// out exactly as they came in.
class IniDocument {
public:
    explicit IniDocument(const QByteArray& bytes);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // A key whose value already reads as the given value keeps its line as it
    // is; a changed value rewrites the line as key=value, the key spelled as
    // the file spells it.
    void SetValue(const QString& section, const QString& key, const QString& value);
    QByteArray Bytes() const;

private:
    struct Place {
        qsizetype section = -1;
        qsizetype lastEntry = -1; // the section line while the section has no entry
        qsizetype key = -1;
    };

    Place Find(const QString& section, const QString& key) const;
    void InsertLine(qsizetype at, const QString& text);
    QString Decode(const QByteArray& bytes) const;
    QByteArray Encode(const QString& text) const;

    bool m_utf16;
    QByteArray m_mark;
    QList<Line> m_lines;
    QByteArray m_tail; // a lone byte after the last whole UTF-16 unit
};

IniDocument::IniDocument(const QByteArray& bytes)
    : m_utf16(bytes.startsWith(kUtf16Mark))
{
    QByteArray body = bytes;
    if (m_utf16) {
        m_mark = kUtf16Mark;
        body.remove(0, kUtf16Mark.size());
        if (body.size() % 2 != 0) {
            m_tail = body.right(1);
            body.chop(1);
        }
    }
    const qsizetype unit = m_utf16 ? 2 : 1;
    const QByteArray lf = Encode(QStringLiteral("\n"));
    const QByteArray cr = Encode(QStringLiteral("\r"));
    const QByteArrayView view(body);
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype stop = view.indexOf(lf, start);
        while (stop >= 0 && (stop - start) % unit != 0)
            stop = view.indexOf(lf, stop + 1);
        if (stop < 0)
            stop = body.size();
        Line line{body.mid(start, stop - start), {}, {}};
        if (stop < body.size()) {
            line.end = lf;
            if (line.content.endsWith(cr)) {
                line.content.chop(unit);
                line.end.prepend(cr);
            }
            stop += unit;
        }
        line.text = Decode(line.content);
        m_lines.append(line);
        start = stop;
    }
}

IniDocument::Place IniDocument::Find(const QString& section, const QString& key) const
{
    Place place;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionName(m_lines[i].text)) {
            if (place.section >= 0)
                break;
            if (SameName(*name, section))
                place.section = place.lastEntry = i;
        } else if (place.section >= 0) {
            if (const auto entry = EntryOf(m_lines[i].text)) {
                place.lastEntry = i;
                if (place.key < 0 && SameName(entry->key, key))
                    place.key = i;
            }
        }
    }
    return place;
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const
{
    const Place place = Find(section, key);
    if (place.key < 0)
        return std::nullopt;
    return EntryOf(m_lines[place.key].text)->value;
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value)
{
    const Place place = Find(section, key);
    if (place.key >= 0) {
        Line& line = m_lines[place.key];
        const Entry entry = *EntryOf(line.text);
        if (entry.value != value) {
            line.text = entry.key + u'=' + value;
            line.content = Encode(line.text);
        }
    } else if (place.section >= 0) {
        InsertLine(place.lastEntry + 1, key + u'=' + value);
    } else {
        InsertLine(m_lines.size(), u'[' + section + u']');
        InsertLine(m_lines.size(), key + u'=' + value);
    }
}

void IniDocument::InsertLine(qsizetype at, const QString& text)
{
    const QByteArray crlf = Encode(QStringLiteral("\r\n"));
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = crlf;
    m_lines.insert(at, Line{Encode(text), crlf, text});
}

QByteArray IniDocument::Bytes() const
{
    QByteArray bytes = m_mark;
    for (const Line& line : m_lines)
        bytes += line.content + line.end;
    return bytes + m_tail;
}

QString IniDocument::Decode(const QByteArray& bytes) const
{
    if (!m_utf16)
        return QString::fromLocal8Bit(bytes);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return text;
}

QByteArray IniDocument::Encode(const QString& text) const
{
    if (!m_utf16)
        return text.toLocal8Bit();
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

// The file's bytes: empty when there is no file, nothing when it cannot be read.
std::optional<QByteArray> Load(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> ReadValue(const QString& path, const QString& section, const QString& key)
{
    const auto bytes = Load(path);
    if (!bytes)
        return std::nullopt;
    return IniDocument(*bytes).Value(section, key);
}

} // namespace

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue)
{
    return ReadValue(path, section, key).value_or(defaultValue);
}

int ReadProfileInt(const QString& path, const QString& section, const QString& key, int defaultValue)
{
    const auto value = ReadValue(path, section, key);
    if (!value || value->isEmpty())
        return defaultValue;
    return LeadingNumber(*value);
}

void WriteProfileString(const QString& path, const QString& section, const QString& key, const QString& value)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable())
        return;
    const auto bytes = Load(path);
    if (!bytes)
        return;
    IniDocument document(*bytes);
    document.SetValue(section, key, value);
    const QByteArray result = document.Bytes();
    if (result == *bytes)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(result);
    file.commit();
}

} // namespace platform
