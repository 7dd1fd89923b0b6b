// The references for the real program's idle figures: a Qt Widgets program
// with one shown window and one 30 ms timer that does nothing. With
// --clock-label it also shows a line of text that changes every second, as
// the real program's receive-status line does; with --read-file PATH it also
// reads that file whole on every tick, as the real program reads its
// settings file on every poll while the broker is down.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

namespace {

void ReadWhole(const QByteArray& path)
{
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[16384];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QWidget window;
    window.resize(320, 240);
    QLabel label(&window);
    label.setGeometry(10, 10, 300, 20);
    window.show();

    const qsizetype readFile = arguments.indexOf("--read-file");
    const QByteArray path = readFile > 0 ? QFile::encodeName(arguments.value(readFile + 1)) : QByteArray();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!path.isEmpty())
            ReadWhole(path);
    });
    timer.start(30);

    QTimer second;
    int seconds = 0;
    QObject::connect(&second, &QTimer::timeout, [&] {
        label.setText(QStringLiteral("last receive: 09:59:00 (%1)").arg(++seconds % 60));
    });
    if (arguments.contains("--clock-label"))
        second.start(1000);
    return app.exec();
}
