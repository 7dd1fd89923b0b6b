#include "IniFile.h"

#include "NarrowText.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const QByteArray kUtf16Mark("\xFF\xFE", 2);

// A UTF-16LE file's text is looked at where it was read, without a copy.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16LE text is viewed in place");

// The text of a line: QStringView, or QLatin1StringView for an 8-bit line that
// is all ASCII and so needs no decoding. The helpers below are written out
// here rather than taken from the views' own members because the service asks
// for a setting at every poll while the broker is down: the scan of a file's
// lines is most of what such an answer costs. Blanks are what QChar::isSpace()
// says, as for QString::trimmed().
template <typename Text>
Text Trimmed(Text text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && QChar::isSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && QChar::isSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

template <typename Text>
qsizetype IndexOf(Text text, char16_t c)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() == c)
            return i;
    return -1;
}

template <typename Text>
bool StartsWith(Text text, char16_t c)
{
    return !text.isEmpty() && text[0].unicode() == c;
}

template <typename Text>
bool SameName(Text a, QStringView b)
{
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    return true;
}

// The name of a section line: what follows '[' up to ']' or the end of the line.
template <typename Text>
std::optional<Text> SectionName(Text text)
{
    const Text line = Trimmed(text);
    if (!StartsWith(line, u'['))
        return std::nullopt;
    const qsizetype close = IndexOf(line, u']');
    return Trimmed(line.sliced(1, (close < 0 ? line.size() : close) - 1));
}

// Views into the line it was read from.
template <typename Text>
struct Entry {
    Text key;
    Text value;
};

template <typename Text>
std::optional<Entry<Text>> EntryOf(Text text)
{
    const Text line = Trimmed(text);
    if (StartsWith(line, u';') || StartsWith(line, u'#') || StartsWith(line, u'['))
        return std::nullopt;
    const qsizetype equals = IndexOf(line, u'=');
    if (equals < 0)
        return std::nullopt;
    return Entry<Text>{Trimmed(line.first(equals)), Trimmed(line.sliced(equals + 1))};
}

template <typename Text>
int LeadingNumber(Text text)
{
    constexpr qint64 kMin = std::numeric_limits<int>::min();
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    qsizetype i = 0;
    const bool negative = StartsWith(text, u'-');
    if (negative || StartsWith(text, u'+'))
        ++i;
    qint64 number = 0;
    for (; i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9'; ++i)
        number = std::min(number * 10 + (text[i].unicode() - u'0'), kMax + 1);
    return static_cast<int>(std::clamp(negative ? -number : number, kMin, kMax));
}

// Calls visit with the text of each line of a file's bytes, in order, until it
// returns true. The lines are those that IniDocument makes of the same bytes;
// only a line of an 8-bit file that is not all ASCII is decoded.
template <typename Visit>
void ForEachLine(const QByteArray& bytes, Visit visit)
{
    if (bytes.startsWith(kUtf16Mark)) {
        const QStringView text(reinterpret_cast<const char16_t*>(bytes.constData() + kUtf16Mark.size()),
                               (bytes.size() - kUtf16Mark.size()) / 2);
        for (qsizetype start = 0; start < text.size();) {
            qsizetype stop = text.indexOf(u'\n', start);
            if (stop < 0)
                stop = text.size();
            if (visit(text.sliced(start, stop - start)))
                return;
            start = stop + 1;
        }
        return;
    }
    const char* const end = bytes.constData() + bytes.size();
    for (const char* start = bytes.constData(); start < end;) {
        const char* stop = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        if (!stop)
            stop = end;
        const QByteArrayView line(start, stop - start);
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii ? visit(QLatin1StringView(line)) : visit(QStringView(WideFromNarrow(line))))
            return;
        start = stop + 1;
    }
}

// The key's value in the file's bytes, found by the same rules as
// IniDocument, without building its lines.
std::optional<QString> ValueIn(const QByteArray& bytes, QStringView section, QStringView key)
{
    std::optional<QString> value;
    bool inSection = false;
    ForEachLine(bytes, [&](auto line) {
        if (const auto name = SectionName(line)) {
            if (inSection)
                return true;
            inSection = SameName(*name, section);
            return false;
        }
        if (!inSection)
            return false;
        const auto entry = EntryOf(line);
        if (!entry || !SameName(entry->key, key))
            return false;
        value = entry->value.toString();
        return true;
    });
    return value;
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

    Place Find(QStringView section, QStringView key) const;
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

IniDocument::Place IniDocument::Find(QStringView section, QStringView key) const
{
    Place place;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionName(QStringView(m_lines[i].text))) {
            if (place.section >= 0)
                break;
            if (SameName(*name, section))
                place.section = place.lastEntry = i;
        } else if (place.section >= 0) {
            if (const auto entry = EntryOf(QStringView(m_lines[i].text))) {
                place.lastEntry = i;
                if (place.key < 0 && SameName(entry->key, key))
                    place.key = i;
            }
        }
    }
    return place;
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value)
{
    const Place place = Find(section, key);
    if (place.key >= 0) {
        Line& line = m_lines[place.key];
        const auto entry = *EntryOf(QStringView(line.text));
        if (entry.value != value) {
            line.text = entry.key.toString() + u'=' + value;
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

// A file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }

    int Fd() const { return m_fd; }
    // Closes now, with close()'s result: a write may report its failure only here.
    int Close() { return close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// A file as one read found it. Two readings are equal when they found the
// same bytes in the same file, unchanged in owner, mode and modification time.
struct FileVersion {
    enum class State {
        Missing,
        Unreadable, // or not a regular file
        Busy,       // another process holds a lease that keeps readers out for now
        Read,
    };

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

// Reads a regular file to its end. A read that gives fewer bytes than asked
// for has given the last ones, so the end costs no read of its own.
bool ReadAll(int fd, off_t size, QByteArray& bytes)
{
    qsizetype length = 0;
    bytes.resize(qsizetype(size) + 1);
    for (;;) {
        const qsizetype room = bytes.size() - length;
        const ssize_t count = read(fd, bytes.data() + length, size_t(room));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        length += count;
        if (count < room) {
            bytes.truncate(length);
            return true;
        }
        bytes.resize(length * 2);
    }
}

// Opens without waiting: a FIFO opens at once, and is then not read.
FileVersion ReadVersion(const char* path, Descriptor& fd)
{
    FileVersion version;
    fd = Descriptor(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Fd() < 0) {
        if (errno == ENOENT)
            version.state = FileVersion::State::Missing;
        else if (errno == EWOULDBLOCK)
            version.state = FileVersion::State::Busy;
        return version;
    }
    struct stat info {};
    if (fstat(fd.Fd(), &info) == 0 && S_ISREG(info.st_mode) && ReadAll(fd.Fd(), info.st_size, version.bytes)) {
        version.state = FileVersion::State::Read;
        Describe(version, info);
    }
    return version;
}

// Whether the file at path is the one that was read, as it was read.
bool StillAsRead(const char* path, const FileVersion& read)
{
    Descriptor fd;
    return ReadVersion(path, fd) == read;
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

// A read lease on the file as read: the kernel grants it only while nobody
// has the file open for writing, and while it is held, whoever opens the file
// to write waits in open() until it is let go, and the holder can see the
// break coming. Not every file system grants leases, and only to the file's
// owner (or a process with CAP_LEASE).
class ReadLease {
public:
    explicit ReadLease(int fd)
        : m_fd(fd)
    {
        // The kernel announces a break with a signal, SIGIO unless told
        // otherwise, whose default action ends the process. SIGURG's default
        // is to ignore it, and nothing in this program handles it.
        if (fcntl(fd, F_SETSIG, SIGURG) == 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
            m_held = true;
        else
            m_someoneWrites = errno == EAGAIN;
    }
    ~ReadLease()
    {
        if (m_held)
            fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // Another process had the file open for writing when the lease was asked for.
    bool SomeoneWrites() const { return m_someoneWrites; }
    // Someone has opened the file for writing since; they write once we let go.
    bool Breaking() const { return m_held && fcntl(m_fd, F_GETLEASE) != F_RDLCK; }

private:
    int m_fd;
    bool m_held = false;
    bool m_someoneWrites = false;
};

// As far as the process may: only root gives a file to another user, and a
// user gives it only to a group of their own.
void KeepOwnerAndMode(int fd, const FileVersion& old)
{
    if (fchown(fd, old.owner, old.group) != 0)
        fchown(fd, static_cast<uid_t>(-1), old.group);
    fchmod(fd, old.mode & 07777);
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// The file that a path names through any symbolic links: a write replaces
// that file, and a link to it stays a link.
QByteArray FileBehind(const QByteArray& path)
{
    char* const resolved = realpath(path.constData(), nullptr);
    const QByteArray file = resolved ? QByteArray(resolved) : path;
    free(resolved);
    return file;
}

QByteArray NewFileName(const QByteArray& path)
{
    return path + ".new";
}

std::function<void()> beforeReplace;

} // namespace

void SetBeforeReplaceHook(std::function<void()> hook)
{
    beforeReplace = std::move(hook);
}

struct IniFile::Reading {
    QByteArray path;
    Descriptor fd; // kept open for a lease, should a write follow
    FileVersion version;
    // The last key looked up in this reading: a write-back of the value just
    // read finds it here without a second look through the lines.
    bool looked = false;
    QString section;
    QString key;
    std::optional<QString> value;

    const std::optional<QString>& Value(const QString& section, const QString& key);
    IniFile::Outcome Replace(const QByteArray& bytes);
    IniFile::Outcome Exchange(const QByteArray& file, const QByteArray& newFile, const ReadLease& lease);
    IniFile::Outcome Create(const QByteArray& newFile);
};

IniFile::IniFile(const QByteArray& path)
    : m_reading(std::make_unique<Reading>())
{
    m_reading->path = path;
    m_reading->version = ReadVersion(path.constData(), m_reading->fd);
}

IniFile::~IniFile() = default;

const std::optional<QString>& IniFile::Reading::Value(const QString& sectionName, const QString& keyName)
{
    if (!looked || sectionName != section || keyName != key) {
        looked = true;
        section = sectionName;
        key = keyName;
        value = ValueIn(version.bytes, section, key);
    }
    return value;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_reading->Value(section, key).value_or(defaultValue);
}

int IniFile::ReadInt(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QString>& value = m_reading->Value(section, key);
    return !value || value->isEmpty() ? defaultValue : LeadingNumber(QStringView(*value));
}

IniFile::Outcome IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Reading& reading = *m_reading;
    switch (reading.version.state) {
    case FileVersion::State::Unreadable:
        return Outcome::Refused;
    case FileVersion::State::Busy:
        return Outcome::Waiting;
    case FileVersion::State::Missing:
        break;
    case FileVersion::State::Read:
        if (reading.Value(section, key) == value)
            return Outcome::Done;
        break;
    }
    const bool read = reading.version.state == FileVersion::State::Read;
    IniDocument document(read ? reading.version.bytes : kUtf16Mark);
    document.SetValue(section, key, value);
    const QByteArray bytes = document.Bytes();
    if (read && bytes == reading.version.bytes)
        return Outcome::Done;
    return reading.Replace(bytes);
}

void IniFile::RemoveLeftover(const QByteArray& path)
{
    unlink(NewFileName(FileBehind(path)).constData());
}

IniFile::Outcome IniFile::Reading::Replace(const QByteArray& bytes)
{
    const bool read = version.state == FileVersion::State::Read;
    std::optional<ReadLease> lease;
    if (read) {
        if ((version.mode & 0222) == 0 || access(path.constData(), W_OK) != 0)
            return Outcome::Refused;
        lease.emplace(fd.Fd());
        if (lease->SomeoneWrites() || !Settled(version))
            return Outcome::Waiting;
    }
    const QByteArray file = read ? FileBehind(path) : path;
    // Our own name, so that what a process ended half-way left is found and
    // cleared: O_EXCL then makes sure that nothing else is written through it.
    const QByteArray newFile = NewFileName(file);
    unlink(newFile.constData());
    Descriptor out(open(newFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, read ? 0600 : 0666));
    if (out.Fd() < 0)
        return Outcome::Refused;
    if (read)
        KeepOwnerAndMode(out.Fd(), version);
    struct stat written {};
    if (!WriteAll(out.Fd(), bytes) || fsync(out.Fd()) != 0 || fstat(out.Fd(), &written) != 0 || out.Close() != 0) {
        unlink(newFile.constData());
        return Outcome::Refused;
    }
    if (beforeReplace)
        beforeReplace();
    const Outcome outcome = read ? Exchange(file, newFile, *lease) : Create(newFile);
    if (outcome == Outcome::Done) {
        FileVersion put{FileVersion::State::Read, bytes};
        Describe(put, written);
        ownWrite = put;
    }
    return outcome;
}

// The new file and the old one change places in one step; then what came out
// must be the very file that was read, unchanged, with no writer waiting to
// open it. Otherwise someone saved in between, and the two change back at
// once: the save stays, and a later read finds it.
IniFile::Outcome IniFile::Reading::Exchange(const QByteArray& file, const QByteArray& newFile, const ReadLease& lease)
{
    if (renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, file.constData(), RENAME_EXCHANGE) == 0) {
        const bool replaced = !lease.Breaking() && StillAsRead(newFile.constData(), version);
        if (replaced || renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, file.constData(), RENAME_EXCHANGE) == 0)
            unlink(newFile.constData());
        return replaced ? Outcome::Done : Outcome::Waiting;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) {
        unlink(newFile.constData());
        return error == ENOENT ? Outcome::Waiting : Outcome::Refused;
    }
    // The file system cannot exchange: a last look, then the replacement.
    if (lease.Breaking() || !StillAsRead(file.constData(), version)) {
        unlink(newFile.constData());
        return Outcome::Waiting;
    }
    if (rename(newFile.constData(), file.constData()) != 0) {
        unlink(newFile.constData());
        return Outcome::Refused;
    }
    return Outcome::Done;
}

// A file that appeared since the read stays as it is; a later read finds it.
IniFile::Outcome IniFile::Reading::Create(const QByteArray& newFile)
{
    if (renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0)
        return Outcome::Done;
    int error = errno;
    // The file system cannot rename without replacing; a link never replaces.
    if (error == EINVAL || error == ENOSYS)
        error = link(newFile.constData(), path.constData()) == 0 ? 0 : errno;
    unlink(newFile.constData());
    if (error == 0)
        return Outcome::Done;
    struct stat there {};
    const bool fileThere = error == EEXIST && lstat(path.constData(), &there) == 0 && S_ISREG(there.st_mode);
    return fileThere ? Outcome::Waiting : Outcome::Refused;
}

} // namespace platform
