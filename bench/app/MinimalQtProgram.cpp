// The references for the real program's idle figures: a Qt Widgets program
// with one shown window and one 30 ms timer that does nothing. With
// --clock-label it also shows a line of text that changes every second, as
// the real program's receive-status line does.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 240);
    QLabel label(&window);
    label.setGeometry(10, 10, 300, 20);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(30);
    QTimer second;
    int seconds = 0;
    QObject::connect(&second, &QTimer::timeout, [&] {
        label.setText(QStringLiteral("last receive: 09:59:00 (%1)").arg(++seconds % 60));
    });
    if (app.arguments().contains("--clock-label"))
        second.start(1000);
    return app.exec();
}
