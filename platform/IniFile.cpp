#include "IniFile.h"

#include "NarrowText.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
std::optional<QStringView> SectionName(QStringView text)
{
    const QStringView line = text.trimmed();
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.indexOf(u']');
    return line.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// Views into the line it was read from.
struct Entry {
    QStringView key;
    QStringView value;
};

std::optional<Entry> EntryOf(QStringView text)
{
    const QStringView line = text.trimmed();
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
    // Whether SetValue changed any line.
    bool Edited() const;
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
    bool m_edited = false;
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
    const QByteArray lf = m_utf16 ? QByteArrayLiteral("\n\0") : QByteArrayLiteral("\n");
    const QByteArray cr = m_utf16 ? QByteArrayLiteral("\r\0") : QByteArrayLiteral("\r");
    const QByteArray crlf = m_utf16 ? QByteArrayLiteral("\r\0\n\0") : QByteArrayLiteral("\r\n");
    const QByteArrayView view(body);
    m_lines.reserve(body.count(lf[0]) + 1);
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype stop = view.indexOf(lf, start);
        while (stop >= 0 && (stop - start) % unit != 0)
            stop = view.indexOf(lf, stop + 1);
        if (stop < 0)
            stop = body.size();
        qsizetype contentEnd = stop;
        QByteArray end;
        if (stop < body.size()) {
            const bool crBefore = view.sliced(start, stop - start).endsWith(cr);
            contentEnd = crBefore ? stop - unit : stop;
            end = crBefore ? crlf : lf;
            stop += unit;
        }
        QByteArray content = body.mid(start, contentEnd - start);
        QString text = Decode(content);
        m_lines.append(Line{std::move(content), std::move(end), std::move(text)});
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
    return EntryOf(m_lines[place.key].text)->value.toString();
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value)
{
    const Place place = Find(section, key);
    if (place.key >= 0) {
        Line& line = m_lines[place.key];
        const Entry entry = *EntryOf(line.text);
        if (entry.value != value) {
            line.text = entry.key.toString() + u'=' + value;
            line.content = Encode(line.text);
            m_edited = true;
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
    m_edited = true;
    const QByteArray crlf = Encode(QStringLiteral("\r\n"));
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = crlf;
    m_lines.insert(at, Line{Encode(text), crlf, text});
}

bool IniDocument::Edited() const
{
    return m_edited;
}

QByteArray IniDocument::Bytes() const
{
    QByteArray bytes = m_mark;
    for (const Line& line : m_lines) {
        bytes += line.content;
        bytes += line.end;
    }
    return bytes + m_tail;
}

QString IniDocument::Decode(const QByteArray& bytes) const
{
    if (!m_utf16)
        return WideFromNarrow(bytes);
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

// A file as one read found it. Two readings are equal when they found the
// same bytes in the same file, unchanged in owner, mode and modification time.
struct FileVersion {
    enum class State { Missing, Unreadable, Read };

    State state = State::Unreadable;
    QByteArray bytes;
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileVersion&) const = default;
};

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void Describe(FileVersion& version, const struct stat& info)
{
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.owner = info.st_uid;
    version.group = info.st_gid;
    version.mode = info.st_mode;
    version.modifiedNs = Nanoseconds(info.st_mtim);
}

// Reads to the end of the file. A regular file that gives fewer bytes than
// asked for has given its last ones, so its end costs no read of its own.
bool ReadAll(int fd, const struct stat& info, QByteArray& bytes)
{
    qsizetype size = 0;
    bytes.resize(S_ISREG(info.st_mode) ? qsizetype(info.st_size) + 1 : 16384);
    for (;;) {
        const qsizetype room = bytes.size() - size;
        const ssize_t count = read(fd, bytes.data() + size, size_t(room));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        size += count;
        if (count == 0 || (S_ISREG(info.st_mode) && count < room)) {
            bytes.truncate(size);
            return true;
        }
        if (size == bytes.size())
            bytes.resize(size * 2);
    }
}

FileVersion ReadVersion(const QByteArray& path)
{
    FileVersion version;
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            version.state = FileVersion::State::Missing;
        return version;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && ReadAll(fd, info, version.bytes)) {
        version.state = FileVersion::State::Read;
        Describe(version, info);
    }
    close(fd);
    return version;
}

// The file that this process put in place last, as it left it. A file that
// still holds exactly that is nobody's save in progress, however new it is.
std::optional<FileVersion> ownWrite;

// An in-place save truncates the file, then writes; a look in between finds
// it changed only a moment ago. File times come from the kernel's coarse
// real-time clock, up to one tick (10 ms at the coarsest common rate) behind
// CLOCK_REALTIME, so a pause of 30 ms between truncating and writing shows as
// at most 40 ms; the rest is room for this process to stall between its last
// look and the replacement. A file dated well in the future (a clock set back,
// a file from another machine) is not being saved now.
constexpr qint64 kSettleNs = 100'000'000;

bool Settled(const FileVersion& version)
{
    if (version == ownWrite)
        return true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::abs(Nanoseconds(now) - version.modifiedNs) >= kSettleNs;
}

bool MayReplace(const FileVersion& version, const QByteArray& path)
{
    switch (version.state) {
    case FileVersion::State::Missing:
        return true;
    case FileVersion::State::Unreadable:
        return false;
    case FileVersion::State::Read:
        return (version.mode & 0222) != 0 && access(path.constData(), W_OK) == 0 && Settled(version);
    }
    return false;
}

// As far as the process may: only root gives a file to another user, and a
// user gives it only to a group of their own.
void KeepOwnerAndMode(int fd, const FileVersion& old)
{
    if (fchown(fd, old.owner, old.group) != 0)
        fchown(fd, static_cast<uid_t>(-1), old.group);
    fchmod(fd, old.mode & 07777);
}

} // namespace

struct IniFile::Reading {
    QString path;
    FileVersion version;
    IniDocument document;
};

IniFile::IniFile(const QString& path)
{
    FileVersion version = ReadVersion(QFile::encodeName(path));
    const bool missing = version.state == FileVersion::State::Missing;
    IniDocument document(missing ? kUtf16Mark : version.bytes);
    m_reading = std::make_unique<Reading>(path, std::move(version), std::move(document));
}

IniFile::~IniFile() = default;

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_reading->document.Value(section, key).value_or(defaultValue);
}

int IniFile::ReadInt(const QString& section, const QString& key, int defaultValue) const
{
    const auto value = m_reading->document.Value(section, key);
    if (!value || value->isEmpty())
        return defaultValue;
    return LeadingNumber(*value);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Reading& reading = *m_reading;
    reading.document.SetValue(section, key, value);
    const bool read = reading.version.state == FileVersion::State::Read;
    if (read && !reading.document.Edited())
        return;
    const QByteArray bytes = reading.document.Bytes();
    if (read && bytes == reading.version.bytes)
        return;
    const QByteArray path = QFile::encodeName(reading.path);
    if (!MayReplace(reading.version, path))
        return;
    QSaveFile file(reading.path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (reading.version.state == FileVersion::State::Read)
        KeepOwnerAndMode(file.handle(), reading.version);
    // The new bytes reach the disk before the last look at the old file, so
    // that only a moment passes between that look and the replacement.
    struct stat written {};
    if (file.write(bytes) != bytes.size() || !file.flush() || fsync(file.handle()) != 0
        || fstat(file.handle(), &written) != 0 || ReadVersion(path) != reading.version
        || !MayReplace(reading.version, path)) {
        file.cancelWriting();
        return;
    }
    if (!file.commit())
        return;
    reading.version.state = FileVersion::State::Read;
    reading.version.bytes = bytes;
    Describe(reading.version, written);
    ownWrite = reading.version;
}

} // namespace platform
