// Counts the saves that the settings store loses while the broker is down:
// then the service asks for "reconnect-sec" at every 30 ms poll and writes it
// back, and the window's timer retries what had to wait, which is when users
// edit the file. Each way an editor saves runs in a process of its own on a
// file of its own, saving a distinct "ip" at random gaps of 1 to 300 ms; a
// save is lost when, with both sides quiet, the file no longer holds it.
// Beside each figure: the same editor on a file that no store touches, the
// count that the check itself finds (the reference, which must be 0).
//
//     EditorSaveBench [saves per editor, default 1000]
#include "PrivateProfile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

enum class Style { RenameOver, VimBackup, SedInPlace, TruncateWrite, SlowInPlace, LateWrite };

struct StyleInfo {
    Style style;
    const char* name;
};

const StyleInfo kStyles[] = {
    {Style::RenameOver, "new file renamed over"},
    {Style::VimBackup, "backup renamed, new file"},
    {Style::SedInPlace, "sed -i"},
    {Style::TruncateWrite, "truncate + write"},
    {Style::SlowInPlace, "slow in-place write"},
    {Style::LateWrite, "truncate, write 150-300 ms later"},
};

struct Outcome {
    int saves = 0;
    int lost = 0;
    int writtenBack = 0; // checks that found the store's "reconnect-sec" beside the save
};

void SleepMs(int ms)
{
    const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

QByteArray Read(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFd(int fd, const QByteArray& bytes)
{
    return write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

bool WriteNew(const QByteArray& path, const QByteArray& bytes, int flags)
{
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    const bool written = fd >= 0 && WriteFd(fd, bytes) && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

bool RunSed(const QByteArray& path, const QByteArray& ip)
{
    const std::string script = "s/^ip=.*$/ip=" + ip.toStdString() + "\\r/";
    const char* argv[] = {"sed", "-i", "-e", script.c_str(), path.constData(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sed", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Save(Style style, const QByteArray& path, const QByteArray& ip, std::mt19937& random)
{
    const QByteArray text = "[RobotMqttService]\r\nip=" + ip + "\r\nport=1883\r\n";
    const QByteArray half = text.left(text.size() / 2);
    switch (style) {
    case Style::RenameOver:
        return WriteNew(path + ".editing", text, O_TRUNC) && rename((path + ".editing").constData(), path.constData()) == 0;
    case Style::VimBackup:
        return rename(path.constData(), (path + "~").constData()) == 0 && WriteNew(path, text, O_TRUNC)
               && unlink((path + "~").constData()) == 0;
    case Style::SedInPlace:
        return RunSed(path, ip);
    case Style::TruncateWrite:
        return WriteNew(path, text, O_TRUNC);
    case Style::SlowInPlace:
    case Style::LateWrite: {
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool late = style == Style::LateWrite;
        bool written = fd >= 0 && WriteFd(fd, late ? QByteArray() : half);
        SleepMs(late ? 150 + int(random() % 151) : 1 + int(random() % 30));
        written = written && WriteFd(fd, late ? text : text.mid(half.size()));
        return close(fd) == 0 && written;
    }
    }
    return false;
}

// The editor's side, in a child process: saves, then after a random gap
// checks that the file still holds the save. A store may be half-way through
// putting a file in place and back at that moment, so a miss is looked at
// once more after it has had time to finish.
Outcome RunEditor(Style style, const QByteArray& path, int saves, unsigned seed)
{
    std::mt19937 random(seed);
    Outcome outcome;
    for (int n = 1; n <= saves; ++n) {
        const QByteArray ip = "10." + QByteArray::number(int(style)) + '.' + QByteArray::number(n / 250) + '.'
                              + QByteArray::number(n % 250);
        if (!Save(style, path, ip, random)) {
            std::fprintf(stderr, "the editor cannot save %s\n", path.constData());
            std::exit(2);
        }
        ++outcome.saves;
        SleepMs(1 + int(random() % 300));
        const QByteArray line = "\nip=" + ip + "\r\n";
        QByteArray now = Read(path);
        if (!now.contains(line)) {
            SleepMs(100);
            now = Read(path);
        }
        if (!now.contains(line))
            ++outcome.lost;
        else if (now.contains("reconnect-sec=60"))
            ++outcome.writtenBack;
    }
    return outcome;
}

struct Editor {
    StyleInfo info;
    bool withStore;
    QByteArray path;
    pid_t pid = -1;
    int report = -1;
    Outcome outcome;
};

} // namespace

int main(int argc, char** argv)
{
    const int saves = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir dir;
    std::vector<Editor> editors;
    for (const StyleInfo& info : kStyles) {
        for (const bool withStore : {true, false}) {
            Editor editor{info, withStore, QByteArray(), -1, -1, Outcome()};
            editor.path = QFile::encodeName(dir.filePath(QStringLiteral("%1-%2/Ostrela.ini")
                                                             .arg(int(info.style))
                                                             .arg(withStore ? "store" : "alone")));
            mkdir(editor.path.left(editor.path.lastIndexOf('/')).constData(), 0700);
            WriteNew(editor.path, "[RobotMqttService]\r\nip=10.0.0.0\r\nport=1883\r\n", O_TRUNC);
            editors.push_back(editor);
        }
    }
    std::printf("%d saves per editor at random gaps of 1-300 ms, the store answering every 30 ms...\n", saves);
    std::fflush(stdout);
    unsigned seed = 1;
    for (Editor& editor : editors) {
        int channel[2];
        if (pipe(channel) != 0)
            return 1;
        editor.pid = fork();
        if (editor.pid == 0) {
            close(channel[0]);
            const Outcome outcome = RunEditor(editor.info.style, editor.path, saves, seed);
            _exit(write(channel[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
        }
        ++seed;
        close(channel[1]);
        editor.report = channel[0];
    }

    std::array<CPrivateProfile, std::size(kStyles) * 2> profiles;
    for (size_t i = 0; i < editors.size(); ++i)
        profiles[i].SetFileName(QFile::decodeName(editors[i].path));
    int running = int(editors.size());
    while (running > 0) {
        for (size_t i = 0; i < editors.size(); ++i) {
            Editor& editor = editors[i];
            if (editor.pid < 0)
                continue;
            if (editor.withStore) {
                profiles[i].SyncInt(QStringLiteral("RobotMqttService"), QStringLiteral("reconnect-sec"), 60);
                profiles[i].RetryWriteBacks();
            }
            int status = 0;
            if (waitpid(editor.pid, &status, WNOHANG) == editor.pid) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
                    || read(editor.report, &editor.outcome, sizeof editor.outcome) != sizeof editor.outcome)
                    return 1;
                editor.pid = -1;
                --running;
            }
        }
        SleepMs(30);
    }

    std::printf("%-34s %7s %7s %12s   %s\n", "editor", "saves", "lost", "written back", "reference: no store, lost");
    for (size_t i = 0; i < editors.size(); i += 2) {
        const Editor& store = editors[i];
        const Editor& alone = editors[i + 1];
        std::printf("%-34s %7d %7d %12d   %d of %d\n", store.info.name, store.outcome.saves, store.outcome.lost,
                    store.outcome.writtenBack, alone.outcome.lost, alone.outcome.saves);
    }
    return 0;
}
