// Prints what one settings answer costs while the broker is down: the service
// then asks for "reconnect-sec" at every poll, and each answer reads the file
// and writes the value back (which leaves an unchanged file alone). Beside it:
// a bare read of the same file, and how many times an answer opens the file,
// as the kernel counts the opens.
#include "PrivateProfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int rounds = 5000;
constexpr int countedRounds = 100;

// Opens of one file in a folder, from the kernel's file events.
class OpenCounter {
public:
    OpenCounter(const QString& folder, const QString& fileName)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_fileName(QFile::encodeName(fileName))
    {
        // Closes are watched too, so that two opens in a row are not merged into one event.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter() { close(m_fd); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // The opens since the last call.
    int Take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (const char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_OPEN) && event->len > 0 && m_fileName == event->name)
                    ++opens;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int m_fd;
    QByteArray m_fileName;
};

double MicrosecondsPerRound(const std::function<void()>& round)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        round();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds;
}

void Measure(const char* name, const QByteArray& fileBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrela.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(fileBytes);
    file.flush();
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime);
    file.close();

    CPrivateProfile profile;
    profile.SetFileName(path);
    const auto answer = [&profile] {
        profile.SyncInt(QStringLiteral("RobotMqttService"), QStringLiteral("reconnect-sec"), 60);
    };
    answer();
    const QDateTime written = QFileInfo(path).lastModified();

    OpenCounter opens(dir.path(), QStringLiteral("Ostrela.ini"));
    int opened = 0;
    for (int i = 0; i < countedRounds; ++i) {
        answer();
        opened += opens.Take();
    }

    const double perAnswer = MicrosecondsPerRound(answer);
    const double perRead = MicrosecondsPerRound([&path] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        file.readAll();
    });
    std::printf("%-26s %7.1f us per answer (a bare read: %5.1f us), %4.2f opens per answer, "
                "%5.2f ms of every second at 33 polls/s, file %s\n",
                name, perAnswer, perRead, double(opened) / countedRounds, perAnswer * 33 / 1000,
                QFileInfo(path).lastModified() == written ? "untouched" : "REWRITTEN");
}

QByteArray Utf16File(const QString& text)
{
    return QByteArray("\xFF\xFE", 2)
           + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// With an argument, only the files whose description contains it (so that
// valgrind --tool=callgrind can count the instructions of one kind of file).
int main(int argc, char** argv)
{
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto measure = [&only](const char* name, const QByteArray& fileBytes) {
        if (QString::fromLatin1(name).contains(only))
            Measure(name, fileBytes);
    };
    const QString settings = QStringLiteral("[RobotMqttService]\r\nip=127.0.0.1\r\nport=1883\r\n");
    QString large;
    for (int i = 0; i < 200; ++i)
        large += QStringLiteral("[Section%1]\r\nkey=a value of some length %1\r\n").arg(i);
    measure("small UTF-16 file", Utf16File(settings));
    measure("small 8-bit file", settings.toUtf8());
    measure("UTF-16 file of 400 lines", Utf16File(large + settings));
    return 0;
}
