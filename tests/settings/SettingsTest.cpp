/*
 * Tests CPrivateProfile, an INI settings store whose file is named with SetFileName and used
 * through Get*, Write*, Sync*, HasValue and RetryWriteBacks. Fixture files under
 * OSTRELA_INI_FIXTURES hold the input bytes and the exact bytes expected after a change, in 8-bit,
 * UTF-16 and UTF-8-marked text with CRLF or LF line ends and malformed lines. A Sync call returns
 * a value and writes it back into the file unless the file already reads as that value. Many tests
 * check that a rewrite happens whole or not at all, keeps mode, owner and link, and leaves no
 * extra entry in the folder. Forked children impose a file size limit, a watchdog, a concurrent
 * editor or a writer blocked on a lease, and platform::SetBeforeReplaceHook lets a test act just
 * before the store replaces the file.
 */
#include "IniFile.h"
#include "PrivateProfile.h"
#include "SavedFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <limits>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The section that most rows read and write.
const QString kSection = QStringLiteral("RobotMqttService");

QByteArray Fixture(const QString& name)
{
    // The fixture folder's path is a string literal joined to "/" at compile time. A missing
    // fixture ends the run with qFatal rather than letting a row compare against empty bytes.
    QFile file(QStringLiteral(OSTRELA_INI_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, the same as an empty file; tests that care
    // about the difference check existence separately.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    // Fixtures are written with the program's own WriteSavedFile. A failure is fatal, because
    // every later check in the row would be meaningless.
    if (!WriteSavedFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
}

QStringList FolderEntries(const QTemporaryDir& dir)
{
    // Hidden and system entries are listed too, so a leftover temporary file, a fifo or a link
    // beside the settings would show up.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs `write` in a child process in which no file can grow beyond `limit`
// bytes, as on a full disk: a write beyond it is cut short and fails. The
// result is the child's wait status.
int WriteWithFileSizeLimit(rlim_t limit, const std::function<void()>& write)
{
    // fork copies the whole test process, profile included. `write` therefore runs on the child's
    // copy, and only the file system carries its result back to the parent.
    const pid_t child = fork();
    if (child == 0) {
        const rlimit fileSize{limit, limit};
        // With SIGXFSZ ignored, a write past the limit comes back short or fails with EFBIG
        // instead of killing the child, so the store itself sees the failed write.
        signal(SIGXFSZ, SIG_IGN);
        // A failed setrlimit exits with code 1, which shows in the status; the caller expects 0.
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            _exit(1);
        write();
        _exit(0);
    }
    int status = -1;
    // Returns -1 when waitpid does not reap this child.
    return waitpid(child, &status, 0) == child ? status : -1;
}

// The editor child sends this to the parent through a pipe as raw bytes; both fields are plain
// ints, so a byte copy is enough.
struct EditorOutcome {
    int lostSaves = 0;
    int writtenBack = 0;
};

QByteArray FileBytes(const QByteArray& path)
{
    return FileBytes(QFile::decodeName(path));
}

// Saves the file 100 times as an editor that saves in place does: it opens
// the file with truncation, pauses 1 to 30 ms, then writes. Before the next
// save it looks whether its text is still in the file; after every 20th save
// it leaves the file alone until the missing "reconnect-sec" is written back.
EditorOutcome SaveInPlace(const QByteArray& path)
{
    EditorOutcome outcome;
    quint32 seed = 9;
    // A linear congruential step with the fixed seed 9 makes every run pause the same way. Bits 16
    // and up are taken modulo below, so randomMs(30) gives 0 to 29.
    const auto randomMs = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % below);
    };
    for (int save = 1; save <= 100; ++save) {
        // Each save writes distinct text, numbered 1 to 100, so a later look can tell whether this
        // save is still in the file.
        const QByteArray text = "[RobotMqttService]\r\nip=10.0.0." + QByteArray::number(save) + "\r\n";
        // O_TRUNC empties the file at open. The pause before writing leaves it empty for 1 to 30
        // ms, the window in which a reader finds a file in the middle of a save.
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QThread::msleep(1 + randomMs(30));
        if (fd < 0 || write(fd, text.constData(), text.size()) != text.size() || close(fd) != 0)
            qFatal("the editor cannot save");
        // Every 20th save, five in all, the editor waits up to 60 s for the store to append the
        // missing key; writtenBack counts how often it did.
        const bool leaveAlone = save % 20 == 0;
        const QByteArray writtenBack = text + "reconnect-sec=60\r\n";
        if (leaveAlone) {
            // Generous: a loaded machine may hold the other side back for long.
            const QDeadlineTimer deadline(60000);
            while (FileBytes(path) != writtenBack && !deadline.hasExpired())
                QThread::msleep(5);
        } else {
            // Between other saves the editor pauses 0 to 19 ms, so the store's 30 ms questions
            // fall at varying points in the save cycle.
            QThread::msleep(randomMs(20));
        }
        const QByteArray saved = FileBytes(path);
        // A save counts as lost when the file no longer begins with the editor's text, meaning the
        // store wrote older content over it.
        if (!saved.startsWith(text))
            ++outcome.lostSaves;
        if (leaveAlone && saved == writtenBack)
            ++outcome.writtenBack;
    }
    return outcome;
}

QByteArray Utf16File(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // FF FE is the UTF-16 little-endian byte order mark. The encoder adds no mark of its own, so
    // the mark appears once.
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
}

// Runs `call` in a child process that a watchdog ends if the call does not
// return; true when it returned and gave true.
bool ReturnsTrue(const std::function<bool()>& call)
{
    const pid_t child = fork();
    if (child == 0) {
        // After 60 s SIGALRM ends the child, so a call that never returns, such as an open on a
        // fifo, gives a failed status instead of hanging the run.
        alarm(60);
        _exit(call() ? 0 : 1);
    }
    int status = -1;
    // Only a normal exit with code 0 counts as true; death by a signal such as the alarm gives
    // false.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the kernel lists a lease on the file that is being broken: someone
// waits in open() for the lease holder to let go.
bool LeaseBreaking(const QByteArray& path)
{
    struct stat info {};
    if (stat(path.constData(), &info) != 0)
        return false;
    // /proc/locks names a file as major:minor:inode. Matching ":inode " with the colon and the
    // trailing space keeps a longer inode number that shares the digits from matching.
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino)) + ' ';
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // A lease line marked BREAKING means a conflicting open is waiting for the holder to release
    // it.
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("LEASE") && line.contains("BREAKING") && line.contains(inode))
            return true;
    return false;
}

// Permission bits do not stop root, so as root the scope runs as "nobody";
// the saved user id lets it return to root at the end.
class UnprivilegedScope {
public:
    // A non-root user needs no switch, so the scope is ready at once and m_switched stays false.
    UnprivilegedScope()
    {
        if (geteuid() != 0) {
            m_ready = true;
            return;
        }
        // 65534 serves as nobody's user and group id. The group is changed first, while the
        // process is still root, and the saved ids stay 0 so the destructor can return to root.
        if (setresgid(65534, 65534, 0) != 0)
            return;
        if (setresuid(65534, 65534, 0) != 0) {
            // If the user switch fails, the group is set back and m_ready stays false, so the
            // caller skips the row.
            setresgid(0, 0, 0);
            return;
        }
        m_ready = m_switched = true;
    }
    ~UnprivilegedScope()
    {
        // The user id is restored before the group, because only root may set the group. Failing
        // to return is fatal, since every later test would run unprivileged.
        if (m_switched && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0))
            qFatal("cannot return to root");
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    bool Ready() const { return m_ready; }

private:
    bool m_ready = false;
    bool m_switched = false;
};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void firstUseCreatesUtf16File();
    void readsText_data();
    void readsText();
    void readsInt_data();
    void readsInt();
    void hasValue_data();
    void hasValue();
    void writes_data();
    void writes();
    void syncWritesBackWhatItReads_data();
    void syncWritesBackWhatItReads();
    void unchangedWriteLeavesFileAlone();
    void rewriteKeepsPermissions_data();
    void rewriteKeepsPermissions();
    void unwritableFileIsLeftWhole_data();
    void unwritableFileIsLeftWhole();
    void noWriteBitMeansNoRewrite_data();
    void noWriteBitMeansNoRewrite();
    void rewriteKeepsOwnerAndMode();
    void fullDiskLeavesFileAsItWas_data();
    void fullDiskLeavesFileAsItWas();
    void recentChangeIsWrittenBackOnceSettled();
    void futureFileIsWrittenBack();
    void saveBeforeReplaceSurvives_data();
    void saveBeforeReplaceSurvives();
    void saveInPlaceIsNeverLost();
    void onlyRegularFileIsUsed_data();
    void onlyRegularFileIsUsed();
    void leftoverOfCommitIsCleared();
    void linkStaysALink();
};

void SettingsTest::firstUseCreatesUtf16File()
{
    QTemporaryDir dir;
    CPrivateProfile profile;
    // A new profile has an empty file name until SetFileName is called.
    QVERIFY(profile.GetFileName().isEmpty());
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));

    // With no file, SyncString creates one: UTF-16LE with a byte order mark and CRLF line ends,
    // holding the section and this key.
    QCOMPARE(profile.SyncString(kSection, QStringLiteral("ip"), QStringLiteral("127.0.0.1")),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(FileBytes(profile.GetFileName()), Utf16File(QStringLiteral("[RobotMqttService]\r\nip=127.0.0.1\r\n")));

    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("port"), 1883), 1883);
    QCOMPARE(FileBytes(profile.GetFileName()),
             Utf16File(QStringLiteral("[RobotMqttService]\r\nip=127.0.0.1\r\nport=1883\r\n")));

    // After the file is removed, the next Sync creates a new file holding only its own key; the
    // earlier ip and port are not brought back.
    QVERIFY(QFile::remove(profile.GetFileName()));
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);
    QCOMPARE(FileBytes(profile.GetFileName()), Utf16File(QStringLiteral("[RobotMqttService]\r\nreconnect-sec=60\r\n")));
}

void SettingsTest::readsText_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString dflt = QStringLiteral("default");
    QTest::newRow("blanks trimmed") << "local8bit.ini" << kSection << "ip" << "192.168.0.7";
    QTest::newRow("names ignore case") << "local8bit.ini" << "ROBOTMQTTSERVICE" << "Ip" << "192.168.0.7";
    QTest::newRow("korean value") << "local8bit.ini" << kSection << "name" << "병동 3층";
    // An empty value comes back as empty text, not replaced by the default.
    QTest::newRow("empty value is not the default") << "local8bit.ini" << kSection << "empty" << "";
    QTest::newRow("commented key") << "local8bit.ini" << kSection << "old" << dflt;
    QTest::newRow("other section") << "local8bit.ini" << "Other" << "ip" << "10.0.0.1";
    QTest::newRow("missing section") << "local8bit.ini" << "Nowhere" << "ip" << dflt;
    QTest::newRow("utf16") << "utf16.ini" << kSection << "port" << "1883";
    QTest::newRow("lf only") << "lf-only.ini" << kSection << "ip" << "10.1.1.1";
    QTest::newRow("first duplicate key") << "duplicates.ini" << kSection << "ip" << "1.1.1.1";
    QTest::newRow("first duplicate section") << "duplicates.ini" << kSection << "port" << dflt;
    QTest::newRow("section without bracket") << "malformed.ini" << kSection << "ip" << "5.5.5.5";
    QTest::newRow("line without equals") << "malformed.ini" << kSection << "port" << dflt;
    QTest::newRow("text after bracket") << "malformed.ini" << "Broken" << "x" << "y";
    QTest::newRow("long value whole") << "long-value.ini" << kSection << "note" << QStringLiteral("0123456789").repeated(300);
    QTest::newRow("line after long value") << "long-value.ini" << kSection << "ip" << "1.2.3.4";
    QTest::newRow("binary junk") << "junk.ini" << kSection << "ip" << dflt;
    QTest::newRow("lone byte after mark") << "odd-byte.ini" << kSection << "ip" << "9.9.9.9";
    QTest::newRow("no final line end") << "no-final-newline.ini" << kSection << "ip" << "1.2.3.4";
    QTest::newRow("utf8 mark") << "utf8-mark.ini" << kSection << "ip" << "8.8.8.8";
    QTest::newRow("empty file") << "empty.ini" << kSection << "ip" << dflt;
    // An empty fixture name means no file is written at all.
    QTest::newRow("no file") << "" << kSection << "ip" << dflt;
}

void SettingsTest::readsText()
{
    QFETCH(QString, fixture);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrela.ini"));
    if (!fixture.isEmpty())
        WriteBytes(path, Fixture(fixture));
    CPrivateProfile profile;
    profile.SetFileName(path);

    QCOMPARE(profile.GetString(section, key, QStringLiteral("default")), expected);
    // GetInt and HasValue are called only for their side effects. With GetString, they must
    // neither create the file nor change its bytes, as the next checks show.
    profile.GetInt(section, key, 42);
    profile.HasValue(section, key);
    QCOMPARE(QFileInfo::exists(path), !fixture.isEmpty());
    if (!fixture.isEmpty())
        QCOMPARE(FileBytes(path), Fixture(fixture));
}

void SettingsTest::readsInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    QTest::newRow("decimal") << QByteArray("1883") << 1883;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    // The number is read from the leading sign and digits only: "12abc" gives 12, "3.9" gives 3,
    // while "abc", "0x1F" and "- 5" give 0.
    QTest::newRow("digits then text") << QByteArray("12abc") << 12;
    QTest::newRow("fraction") << QByteArray("3.9") << 3;
    QTest::newRow("no digits") << QByteArray("abc") << 0;
    QTest::newRow("hex") << QByteArray("0x1F") << 0;
    QTest::newRow("blank after sign") << QByteArray("- 5") << 0;
    // Only an empty value yields the default, 42.
    QTest::newRow("empty") << QByteArray("") << 42;
    QTest::newRow("largest") << QByteArray("2147483647") << kMax;
    QTest::newRow("smallest") << QByteArray("-2147483648") << kMin;
    // Values out of range are clamped to the int limits: "2147483648" gives INT_MAX, and a huge
    // negative gives INT_MIN.
    QTest::newRow("too large") << QByteArray("2147483648") << kMax;
    QTest::newRow("far too small") << QByteArray("-99999999999999999999999") << kMin;
}

void SettingsTest::readsInt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrela.ini"));
    WriteBytes(path, "[RobotMqttService]\r\nk=" + text + "\r\n");
    CPrivateProfile profile;
    profile.SetFileName(path);

    QCOMPARE(profile.GetInt(kSection, QStringLiteral("k"), 42), expected);
    // Writing the value read and reading it again shows that even the clamped limits survive a
    // trip through the file.
    profile.WriteInt(kSection, QStringLiteral("k"), expected);
    QCOMPARE(profile.GetInt(kSection, QStringLiteral("k"), 42), expected);
}

void SettingsTest::hasValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");

    // HasValue returns the value's first character as an int, here the leading digit of the ip,
    // and 0 when the value is empty or the key is absent.
    QTest::newRow("value") << "ip" << int('1');
    QTest::newRow("korean value") << "name" << int(u'병');
    QTest::newRow("empty value") << "empty" << 0;
    QTest::newRow("missing key") << "nothing" << 0;
}

void SettingsTest::hasValue()
{
    QFETCH(QString, key);
    QFETCH(int, expected);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    // Before the file exists, HasValue gives 0 and, as the next check shows, does not create it.
    QCOMPARE(profile.HasValue(kSection, key), 0);
    QVERIFY(!QFileInfo::exists(profile.GetFileName()));

    WriteBytes(profile.GetFileName(), Fixture(QStringLiteral("local8bit.ini")));
    QCOMPARE(profile.HasValue(kSection, key), expected);
}

void SettingsTest::writes_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Each expected fixture holds the exact bytes after one WriteString, so encoding, line ends,
    // untouched lines and the place of a new key are all compared.
    QTest::newRow("key after last entry") << "local8bit.ini" << kSection << "reconnect-sec" << "60" << "local8bit.add-key.ini";
    QTest::newRow("korean value replaced") << "local8bit.ini" << kSection << "NAME" << "병동 4층" << "local8bit.change-value.ini";
    // Writing a value the file already reads as, even with other spacing around '=', leaves the
    // bytes as they were.
    QTest::newRow("same value, other spacing") << "local8bit.ini" << kSection << "ip" << "192.168.0.7" << "local8bit.ini";
    QTest::newRow("utf16 key") << "utf16.ini" << kSection << "reconnect-sec" << "60" << "utf16.add-key.ini";
    // A new section with Korean section, key and value is added to a UTF-16 file, and the file
    // stays UTF-16.
    QTest::newRow("utf16 section") << "utf16.ini" << "화면" << "글꼴" << "나눔" << "utf16.add-section.ini";
    QTest::newRow("lf only, key added") << "lf-only.ini" << kSection << "port" << "1883" << "lf-only.add-key.ini";
    QTest::newRow("lf only, value replaced") << "lf-only.ini" << kSection << "ip" << "10.2.2.2" << "lf-only.change-value.ini";
    QTest::newRow("first duplicate replaced") << "duplicates.ini" << kSection << "ip" << "4.4.4.4" << "duplicates.change-value.ini";
    QTest::newRow("key into first duplicate") << "duplicates.ini" << kSection << "port" << "1883" << "duplicates.add-key.ini";
    QTest::newRow("malformed lines kept") << "malformed.ini" << kSection << "port" << "1883" << "malformed.add-key.ini";
    QTest::newRow("long value kept") << "long-value.ini" << kSection << "port" << "1883" << "long-value.add-key.ini";
    QTest::newRow("junk kept") << "junk.ini" << kSection << "ip" << "127.0.0.1" << "junk.add-section.ini";
    QTest::newRow("lone byte stays last, key") << "odd-byte.ini" << kSection << "port" << "1883" << "odd-byte.add-key.ini";
    QTest::newRow("lone byte stays last, section") << "odd-byte.ini" << "Other" << "k" << "v" << "odd-byte.add-section.ini";
    QTest::newRow("no final line end") << "no-final-newline.ini" << kSection << "port" << "1883" << "no-final-newline.add-key.ini";
    QTest::newRow("utf8 mark") << "utf8-mark.ini" << kSection << "port" << "1883" << "utf8-mark.add-key.ini";
    // An empty file carries no byte order mark, so the new section is written as 8-bit text.
    QTest::newRow("empty file stays 8-bit") << "empty.ini" << kSection << "ip" << "127.0.0.1" << "empty.add-section.ini";
}

void SettingsTest::writes()
{
    QFETCH(QString, fixture);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    WriteBytes(profile.GetFileName(), Fixture(fixture));

    profile.WriteString(section, key, value);
    QCOMPARE(FileBytes(profile.GetFileName()), Fixture(expected));
    QCOMPARE(profile.GetString(section, key, QStringLiteral("default")), value);
    // Only the settings file is left; no temporary copy from the rewrite remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ostrela.ini")});
}

void SettingsTest::syncWritesBackWhatItReads_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("asInt");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("entryAfter");

    // SyncInt reads "12abc" as 12 and writes back "port=12". An empty number takes the default
    // 1883 and writes it, while an empty text value stays empty. "port = 1884" already reads as
    // 1884, so its spacing is kept.
    QTest::newRow("digits then text") << QByteArray("port=12abc") << true << "12" << QByteArray("port=12");
    QTest::newRow("no digits") << QByteArray("port=abc") << true << "0" << QByteArray("port=0");
    QTest::newRow("empty number") << QByteArray("port=") << true << "1883" << QByteArray("port=1883");
    QTest::newRow("empty text") << QByteArray("port=") << false << "" << QByteArray("port=");
    QTest::newRow("spaced number") << QByteArray("port = 1884") << true << "1884" << QByteArray("port = 1884");
}

void SettingsTest::syncWritesBackWhatItReads()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, asInt);
    QFETCH(QString, expected);
    QFETCH(QByteArray, entryAfter);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    WriteBytes(profile.GetFileName(), "[RobotMqttService]\r\n" + entry + "\r\n");

    const QString key = QStringLiteral("port");
    const QString result = asInt ? QString::number(profile.SyncInt(kSection, key, 1883))
                                 : profile.SyncString(kSection, key, QStringLiteral("1883"));
    QCOMPARE(result, expected);
    QCOMPARE(FileBytes(profile.GetFileName()), "[RobotMqttService]\r\n" + entryAfter + "\r\n");
}

void SettingsTest::unchangedWriteLeavesFileAlone()
{
    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray original = Fixture(QStringLiteral("utf16.ini"));
    WriteBytes(profile.GetFileName(), original);
    // A modification time long in the past, so that any rewrite shows as a later time.
    const QDateTime past = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(profile.GetFileName());
        // The file is opened only so setFileTime can set its time; the scope closes it before the
        // profile reads.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    // Three rounds of Sync on keys that already hold their values must never rewrite the file;
    // "IP" matches "ip" without regard to case.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(profile.SyncString(kSection, QStringLiteral("IP"), QStringLiteral("x")), QStringLiteral("127.0.0.1"));
        QCOMPARE(profile.SyncInt(kSection, QStringLiteral("port"), 1), 1883);
    }
    QCOMPARE(FileBytes(profile.GetFileName()), original);
    QCOMPARE(QFileInfo(profile.GetFileName()).lastModified().toUTC(), past);

    // A real change does rewrite the file, and its time moves forward.
    profile.WriteInt(kSection, QStringLiteral("port"), 1884);
    QVERIFY(QFileInfo(profile.GetFileName()).lastModified().toUTC() > past);
}

void SettingsTest::rewriteKeepsPermissions_data()
{
    QTest::addColumn<int>("fileMode");
    // These modes let the group or others write, so a rewrite that created the new file with a
    // default mode would fail the check.
    QTest::newRow("owner only") << 0600;
    QTest::newRow("group may write") << 0664;
    QTest::newRow("others may write") << 0646;
}

void SettingsTest::rewriteKeepsPermissions()
{
    QFETCH(int, fileMode);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray path = QFile::encodeName(profile.GetFileName());
    WriteBytes(profile.GetFileName(), Fixture(QStringLiteral("local8bit.ini")));
    QCOMPARE(chmod(path.constData(), fileMode), 0);

    profile.WriteInt(kSection, QStringLiteral("port"), 1885);
    QCOMPARE(profile.GetInt(kSection, QStringLiteral("port"), 0), 1885);
    struct stat after {};
    QCOMPARE(stat(path.constData(), &after), 0);
    // Only permission bits are compared; masking with 07777 drops the file type.
    QCOMPARE(int(after.st_mode & 07777), fileMode);
}

void SettingsTest::unwritableFileIsLeftWhole_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("fileMode"); // 0: no file
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("ipRead");

    // In a missing or read-only folder the file cannot be created or replaced. A read-only file
    // can still be read, so its ip is returned, while an unreadable file gives the default.
    QTest::newRow("missing folder") << "missing/Ostrela.ini" << 0 << 0777 << "127.0.0.1";
    QTest::newRow("read-only folder, no file") << "Ostrela.ini" << 0 << 0555 << "127.0.0.1";
    QTest::newRow("read-only folder") << "Ostrela.ini" << 0666 << 0555 << "192.168.0.7";
    QTest::newRow("read-only file") << "Ostrela.ini" << 0444 << 0777 << "192.168.0.7";
    QTest::newRow("unreadable file") << "Ostrela.ini" << 0222 << 0777 << "127.0.0.1";
}

void SettingsTest::unwritableFileIsLeftWhole()
{
    QFETCH(QString, fileName);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, ipRead);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    const QByteArray original = Fixture(QStringLiteral("local8bit.ini"));
    if (fileMode != 0) {
        WriteBytes(path, original);
        QCOMPARE(chmod(QFile::encodeName(path).constData(), fileMode), 0);
    }
    const QByteArray folder = QFile::encodeName(dir.path());
    QCOMPARE(chmod(folder.constData(), folderMode), 0);
    // The folder is made writable again at the end, even when a check fails, so QTemporaryDir can
    // remove it.
    const auto restoreFolder = qScopeGuard([&] { chmod(folder.constData(), 0700); });

    CPrivateProfile profile;
    profile.SetFileName(path);
    {
        // Only inside this block does the code run unprivileged; every read and write here must
        // fail quietly and leave the file as it was.
        UnprivilegedScope unprivileged;
        if (!unprivileged.Ready())
            QSKIP("cannot leave root to test permissions");
        QCOMPARE(profile.SyncString(kSection, QStringLiteral("ip"), QStringLiteral("127.0.0.1")), ipRead);
        profile.WriteString(kSection, QStringLiteral("ip"), QStringLiteral("10.9.9.9"));
        profile.WriteInt(kSection, QStringLiteral("port"), 1);
    }

    QCOMPARE(QFileInfo::exists(path), fileMode != 0);
    if (fileMode != 0)
        QCOMPARE(FileBytes(path), original);
    // The folder holds the settings file or nothing, so no partial new file is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             fileMode != 0 ? QStringList{fileName} : QStringList{});
}

void SettingsTest::noWriteBitMeansNoRewrite_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::newRow("read-only for all") << 0444;
    QTest::newRow("owner may only read") << 0400;
    QTest::newRow("executable, read-only") << 0555;
}

// Whoever runs the program, root included: a file that nobody may write is the
// user's sign to keep the program's hands off it.
void SettingsTest::noWriteBitMeansNoRewrite()
{
    QFETCH(int, fileMode);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray original = Fixture(QStringLiteral("local8bit.ini"));
    WriteBytes(profile.GetFileName(), original);
    QCOMPARE(chmod(QFile::encodeName(profile.GetFileName()).constData(), fileMode), 0);

    // Sync still returns the default even though nothing may be written back, and WriteString
    // changes nothing.
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);
    profile.WriteString(kSection, QStringLiteral("ip"), QStringLiteral("10.9.9.9"));

    QCOMPARE(FileBytes(profile.GetFileName()), original);
    struct stat after {};
    QCOMPARE(stat(QFile::encodeName(profile.GetFileName()).constData(), &after), 0);
    QCOMPARE(int(after.st_mode & 07777), fileMode);
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});
}

void SettingsTest::rewriteKeepsOwnerAndMode()
{
    if (geteuid() != 0)
        QSKIP("giving the file to another user needs root");
    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray path = QFile::encodeName(profile.GetFileName());
    WriteBytes(profile.GetFileName(), Fixture(QStringLiteral("local8bit.ini")));
    QCOMPARE(chown(path.constData(), 65534, 65534), 0); // nobody:nogroup
    // 0606 lets the owner and others write but not the group, so a recreated file with an ordinary
    // mode would show.
    QCOMPARE(chmod(path.constData(), 0606), 0);

    // As root, the store rewrites a file that belongs to another user; the new content must keep
    // that user, group and mode.
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);

    QCOMPARE(FileBytes(profile.GetFileName()), Fixture(QStringLiteral("local8bit.add-key.ini")));
    struct stat after {};
    QCOMPARE(stat(path.constData(), &after), 0);
    QCOMPARE(after.st_uid, uid_t(65534));
    QCOMPARE(after.st_gid, gid_t(65534));
    QCOMPARE(int(after.st_mode & 07777), 0606);
}

void SettingsTest::fullDiskLeavesFileAsItWas_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("file replaced") << true;
    QTest::newRow("file created") << false;
}

void SettingsTest::fullDiskLeavesFileAsItWas()
{
    QFETCH(bool, fileExists);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    // 600 extra sections make the UTF-16 file more than twice the 8192-byte limit, so the rewrite
    // is bound to hit the limit.
    QString settings = QStringLiteral("[RobotMqttService]\r\nip=127.0.0.1\r\n");
    for (int i = 0; i < 600; ++i)
        settings += QStringLiteral("[Ward%1]\r\nbeds=%1\r\n").arg(i);
    const QByteArray original = Utf16File(settings);
    QVERIFY(original.size() > 2 * 8192);
    if (fileExists)
        WriteBytes(profile.GetFileName(), original);

    // In the child, the replace case appends reconnect-sec to the big file. The create case makes
    // a new file with an 8192-character note, which as UTF-16 is over 16384 bytes.
    const int status = WriteWithFileSizeLimit(8192, [&] {
        if (fileExists)
            profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60);
        else
            profile.SyncString(kSection, QStringLiteral("note"), QStringLiteral("n").repeated(8192));
    });
    // Status 0 means the child returned normally: the failed write neither crashed nor killed it.
    QCOMPARE(status, 0);

    // The file keeps its original size and bytes, or stays absent if it did not exist before.
    QCOMPARE(FileBytes(profile.GetFileName()).size(), fileExists ? original.size() : 0);
    QCOMPARE(FileBytes(profile.GetFileName()), fileExists ? original : QByteArray());
    QCOMPARE(FolderEntries(dir), fileExists ? QStringList{QStringLiteral("Ostrela.ini")} : QStringList{});
}

// A file saved a moment ago may be in the middle of a save: the values are
// read but written back only once the file has settled, by the retries that
// the window's timer asks for while nothing else asks for settings.
void SettingsTest::recentChangeIsWrittenBackOnceSettled()
{
    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray saved("[RobotMqttService]\r\nport=1884\r\n");
    {
        QFile file(profile.GetFileName());
        // A plain QFile write just now, so the file's modification time is the present.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size());
    }

    // Values come back at once, ip as the default and port from the file, but nothing is written
    // back yet.
    QCOMPARE(profile.SyncString(kSection, QStringLiteral("ip"), QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("port"), 1883), 1884);
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);
    QCOMPARE(FileBytes(profile.GetFileName()), saved);

    // Each call asks the store to retry its pending write-backs. QTRY_COMPARE_WITH_TIMEOUT repeats
    // it for up to 30 s until both keys are appended in the order they were asked for.
    const auto retry = [&profile] {
        profile.RetryWriteBacks();
        return FileBytes(profile.GetFileName());
    };
    QTRY_COMPARE_WITH_TIMEOUT(retry(), saved + "ip=127.0.0.1\r\nreconnect-sec=60\r\n", 30000);
}

// A clock set back, or a file from another machine: a file dated in the
// future is not being saved now.
void SettingsTest::futureFileIsWrittenBack()
{
    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray saved("[RobotMqttService]\r\nip=10.1.1.1\r\n");
    {
        QFile file(profile.GetFileName());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size() && file.flush());
        // The time is set one hour ahead of now.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    }

    // A file dated in the future is written back at once, with no retry needed.
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);
    QCOMPARE(FileBytes(profile.GetFileName()), saved + "reconnect-sec=60\r\n");
}

void SettingsTest::saveBeforeReplaceSurvives_data()
{
    QTest::addColumn<QString>("save");
    QTest::newRow("new file renamed over") << "rename";
    QTest::newRow("made read-only, same text") << "chmod";
    QTest::newRow("writer waiting in open()") << "open";
}

// A save that lands after the store's last look at the file and before its
// new file takes the old one's place: the save stays, and the value is written
// back into it later.
void SettingsTest::saveBeforeReplaceSurvives()
{
    QFETCH(QString, save);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray path = QFile::encodeName(profile.GetFileName());
    const QByteArray original("[RobotMqttService]\r\nip=10.1.1.1\r\n");
    const QByteArray saved("[RobotMqttService]\r\nip=10.2.2.2\r\n");
    WriteBytes(profile.GetFileName(), original);

    pid_t writer = -1;
    int writerStatus = -1;
    bool writerEnded = false;
    bool acted = false;
    // The hook runs just before the store puts its new file in place. acted lets only the first
    // call act, so later retries replace the file without interference.
    platform::SetBeforeReplaceHook([&] {
        if (std::exchange(acted, true))
            return;
        if (save == u"rename") {
            // "rename": a new file is renamed over the path, so the path now names a different
            // file with the saved text.
            const QString next = dir.filePath(QStringLiteral("saving"));
            WriteBytes(next, saved);
            QCOMPARE(rename(QFile::encodeName(next).constData(), path.constData()), 0);
        } else if (save == u"chmod") {
            // "chmod": the file is made read-only with its text unchanged; from then on the store
            // must leave it alone.
            QCOMPARE(chmod(path.constData(), 0444), 0);
        } else {
            // "open": a child opens the file for writing with truncation. The parent waits until
            // the kernel shows the lease breaking, meaning the child is blocked in open() until
            // the store lets go, or until the child has already finished.
            writer = fork();
            if (writer == 0) {
                const int fd = open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                _exit(fd >= 0 && write(fd, saved.constData(), saved.size()) == saved.size() ? 0 : 1);
            }
            // Until the writer waits for the store to let go of the file, or
            // has written already.
            const QDeadlineTimer deadline(60000);
            while (!LeaseBreaking(path) && !deadline.hasExpired()) {
                // The assignment records whether the writer was already reaped here, so it is not
                // waited for a second time.
                if ((writerEnded = waitpid(writer, &writerStatus, WNOHANG) == writer))
                    break;
                QThread::msleep(1);
            }
        }
    });
    // The hook is cleared when the test ends, so later tests replace files without it.
    const auto clearHook = qScopeGuard([] { platform::SetBeforeReplaceHook({}); });

    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);
    if (writer > 0 && !writerEnded)
        QCOMPARE(waitpid(writer, &writerStatus, 0), writer);
    if (writer > 0)
        QVERIFY(WIFEXITED(writerStatus) && WEXITSTATUS(writerStatus) == 0);

    if (save == u"chmod") {
        // A retry must not write into the file made read-only: its bytes and mode 0444 stay.
        profile.RetryWriteBacks();
        QCOMPARE(FileBytes(profile.GetFileName()), original);
        struct stat after {};
        QCOMPARE(stat(path.constData(), &after), 0);
        QCOMPARE(int(after.st_mode & 07777), 0444);
    } else {
        // Right after the Sync the file holds the other writer's save, not the store's
        // replacement. Retries later append reconnect-sec to that save.
        QCOMPARE(FileBytes(profile.GetFileName()), saved);
        const auto retry = [&profile] {
            profile.RetryWriteBacks();
            return FileBytes(profile.GetFileName());
        };
        QTRY_COMPARE_WITH_TIMEOUT(retry(), saved + "reconnect-sec=60\r\n", 30000);
    }
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});
}

// The service asks for "reconnect-sec" at every 30 ms poll while the broker is
// down, which is when users edit the file.
void SettingsTest::saveInPlaceIsNeverLost()
{
    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    WriteBytes(profile.GetFileName(), "[RobotMqttService]\r\nip=10.0.0.0\r\n");
    // The first answer writes the missing value back before the editor starts,
    // so that its first save does not begin in the very instant of that write.
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);

    // The editor child reports its counts through this pipe; the parent closes its own copy of the
    // write end.
    int report[2];
    QCOMPARE(pipe(report), 0);
    const pid_t editor = fork();
    if (editor == 0) {
        const EditorOutcome outcome = SaveInPlace(QFile::encodeName(profile.GetFileName()));
        _exit(write(report[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
    }
    close(report[1]);
    int status = -1;
    // While the editor runs, the parent asks for reconnect-sec every 30 ms. waitpid with WNOHANG
    // returns 0 as long as the child is alive.
    while (waitpid(editor, &status, WNOHANG) == 0) {
        profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60);
        QThread::msleep(30);
    }
    EditorOutcome outcome;
    // The child wrote the struct in one write before exiting, so one read gets all of it.
    QCOMPARE(read(report[0], &outcome, sizeof outcome), qsizetype(sizeof outcome));
    close(report[0]);
    QCOMPARE(status, 0);
    // No save may be overwritten, and each of the five pauses must see the write-back.
    QCOMPARE(outcome.lostSaves, 0);
    QCOMPARE(outcome.writtenBack, 5);
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});
}

void SettingsTest::onlyRegularFileIsUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device through a link") << "device";
    QTest::newRow("folder") << "folder";
}

// Whatever sits at the path, the answer comes at once, with the defaults, and
// the thing there is left as it is.
void SettingsTest::onlyRegularFileIsUsed()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    CPrivateProfile profile;
    profile.SetFileName(dir.filePath(QStringLiteral("Ostrela.ini")));
    const QByteArray path = QFile::encodeName(profile.GetFileName());
    // The type defaults to a folder for the "folder" row.
    mode_t type = S_IFDIR;
    if (kind == u"fifo") {
        QCOMPARE(mkfifo(path.constData(), 0666), 0);
        type = S_IFIFO;
    } else if (kind == u"device") {
        // A link to /dev/zero, whose reading would never end. lstat afterwards sees the link
        // itself, which must remain a link.
        QCOMPARE(symlink("/dev/zero", path.constData()), 0);
        type = S_IFLNK;
    } else {
        QCOMPARE(mkdir(path.constData(), 0777), 0);
    }

    // The calls run in a watchdog child, because opening a fifo for reading blocks until a writer
    // comes.
    QVERIFY(ReturnsTrue([&profile] {
        const bool defaults = profile.SyncString(kSection, QStringLiteral("ip"), QStringLiteral("127.0.0.1")) == u"127.0.0.1"
                              && profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60) == 60;
        profile.RetryWriteBacks();
        return defaults;
    }));
    struct stat after {};
    QCOMPARE(lstat(path.constData(), &after), 0);
    // Whatever sits at the path keeps its file type.
    QCOMPARE(after.st_mode & S_IFMT, type);
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});
    // A folder at the path must stay empty.
    if (kind == u"folder")
        QVERIFY(QDir(profile.GetFileName()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A process ended between writing its new file and putting it in place leaves
// that file under the store's own name beside the settings; the next start
// clears it, whether or not it writes anything, and so does the next write.
void SettingsTest::leftoverOfCommitIsCleared()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrela.ini"));
    const QString leftover = dir.filePath(QStringLiteral("Ostrela.ini.new"));
    WriteBytes(path, "[RobotMqttService]\r\nreconnect-sec=60\r\n");
    // The leftover carries the name the store uses for its own new file.
    WriteBytes(leftover, "[RobotMqttService]\r\n");

    CPrivateProfile profile;
    profile.SetFileName(path);
    // The value is already present and nothing is written, yet the leftover is removed.
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 1), 60);
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});

    // A new leftover with junk text is removed by a successful write, and its text does not reach
    // the settings.
    WriteBytes(leftover, "junk");
    profile.WriteInt(kSection, QStringLiteral("port"), 1884);
    QCOMPARE(profile.GetInt(kSection, QStringLiteral("port"), 0), 1884);
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});
}

// A settings path that is a link to a file elsewhere: that file is rewritten,
// and the link stays.
void SettingsTest::linkStaysALink()
{
    QTemporaryDir dir, elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("settings.ini"));
    const QByteArray saved("[RobotMqttService]\r\nip=10.1.1.1\r\n");
    WriteBytes(target, saved);
    const QString path = dir.filePath(QStringLiteral("Ostrela.ini"));
    QCOMPARE(symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);

    CPrivateProfile profile;
    profile.SetFileName(path);
    // The write-back follows the link and appends to the target file.
    QCOMPARE(profile.SyncInt(kSection, QStringLiteral("reconnect-sec"), 60), 60);

    QCOMPARE(FileBytes(target), saved + "reconnect-sec=60\r\n");
    // The path is still a link to the same target, and each folder holds only its one entry.
    QCOMPARE(QFileInfo(path).symLinkTarget(), target);
    QCOMPARE(FolderEntries(dir), QStringList{QStringLiteral("Ostrela.ini")});
    QCOMPARE(FolderEntries(elsewhere), QStringList{QStringLiteral("settings.ini")});
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "SettingsTest.moc"
