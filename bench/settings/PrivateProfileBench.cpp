// Prints what one settings answer costs while the broker is down: the service
// then asks for "reconnect-sec" at every poll, and each answer reads the file
// and writes the value back (which leaves an unchanged file alone).
#include "PrivateProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int rounds = 5000;

void Measure(const char* name, const QByteArray& fileBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrela.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(fileBytes);
    file.close();

    CPrivateProfile profile;
    profile.SetFileName(path);
    profile.SyncInt(QStringLiteral("RobotMqttService"), QStringLiteral("reconnect-sec"), 60);
    const QDateTime written = QFileInfo(path).lastModified();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        profile.SyncInt(QStringLiteral("RobotMqttService"), QStringLiteral("reconnect-sec"), 60);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;

    const double perAnswer = elapsed.count() / rounds;
    std::printf("%-28s %8.1f us per answer, %6.2f ms of every second at 33 polls/s, file %s\n", name,
                perAnswer, perAnswer * 33 / 1000,
                QFileInfo(path).lastModified() == written ? "untouched" : "REWRITTEN");
}

QByteArray Utf16File(const QString& text)
{
    return QByteArray("\xFF\xFE", 2)
           + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

int main()
{
    const QString settings = QStringLiteral("[RobotMqttService]\r\nip=127.0.0.1\r\nport=1883\r\n");
    QString large;
    for (int i = 0; i < 200; ++i)
        large += QStringLiteral("[Section%1]\r\nkey=a value of some length %1\r\n").arg(i);
    Measure("small UTF-16 file", Utf16File(settings));
    Measure("small 8-bit file", settings.toUtf8());
    Measure("UTF-16 file of 400 lines", Utf16File(large + settings));
    return 0;
}
