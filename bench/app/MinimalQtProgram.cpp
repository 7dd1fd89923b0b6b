// The references for the real program's idle figures: a Qt Widgets program
// with one shown window and one 30 ms timer that does nothing. With
// --clock-label FONT FAMILIES WIDTH HEIGHT it also shows a line of text that
// changes every second, as the real program's receive-status line does, in
// that font (QFont::toString, and its families one a line) in a box of that
// size; with --read-file PATH it also
// reads that file whole on every tick, as the real program reads its
// settings file on every poll while the broker is down. With --requests FONT
// FAMILIES it reads requests, one JSON document a line, from its standard
// input and shows them as the real program does, in that font (QFont::toString,
// and its families one a line): the
// content as the last line of a list that keeps 100, the name that a guiding
// title gives in a 24-pixel label, and the whole request in a hidden list.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <memory>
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

// Shows each request that arrives on standard input.
class RequestLists : public QObject {
public:
    RequestLists(QWidget* window, const QFont& font)
        : m_shown(window)
        , m_hidden(window)
        , m_name(window)
        , m_input(0, QSocketNotifier::Read)
    {
        window->setFont(font);
        window->resize(560, 455);
        m_shown.setGeometry(34, 253, 496, 150);
        m_hidden.setGeometry(m_shown.geometry());
        // Rows of one height: a new line does not measure every line again.
        m_shown.setUniformItemSizes(true);
        m_hidden.setUniformItemSizes(true);
        m_hidden.hide();
        QFont nameFont = font;
        nameFont.setPixelSize(24);
        m_name.setFont(nameFont);
        m_name.setGeometry(14, 145, 301, 34);
        m_shown.show();
        m_name.show();
        connect(&m_input, &QSocketNotifier::activated, this, &RequestLists::Read);
    }

private:
    void Read()
    {
        char buffer[65536];
        const ssize_t got = read(0, buffer, sizeof buffer);
        if (got <= 0) {
            m_input.setEnabled(false);
            return;
        }
        m_pending.append(buffer, got);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            Show(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    void Show(const QByteArray& payload)
    {
        const QJsonObject request = QJsonDocument::fromJson(payload).object().value("request").toObject();
        const QString title = request.value("title").toString();
        if (title.startsWith(u"guide:"))
            m_name.setText(QStringLiteral("[%1]님").arg(title.section(u':', 2, 2)));
        for (auto [list, text] : {std::pair{&m_shown, request.value("content").toString()},
                                  std::pair{&m_hidden, QString::fromUtf8(payload)}}) {
            list->addItem(text);
            if (list->count() > 100)
                delete list->takeItem(0);
            list->setCurrentRow(list->count() - 1);
        }
    }

    QListWidget m_shown;
    QListWidget m_hidden;
    QLabel m_name;
    QSocketNotifier m_input;
    QByteArray m_pending;
};

QFont FontOf(const QString& description, const QString& families)
{
    QFont font;
    font.fromString(description);
    font.setFamilies(families.split(u'\n'));
    return font;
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
    const qsizetype clockLabel = arguments.indexOf("--clock-label");
    if (clockLabel > 0) {
        label.setFont(FontOf(arguments.value(clockLabel + 1), arguments.value(clockLabel + 2)));
        label.resize(arguments.value(clockLabel + 3).toInt(), arguments.value(clockLabel + 4).toInt());
        label.setAlignment(Qt::AlignCenter);
    }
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
    if (clockLabel > 0)
        second.start(1000);

    std::unique_ptr<RequestLists> requests;
    const qsizetype requestsFont = arguments.indexOf("--requests");
    if (requestsFont > 0)
        requests = std::make_unique<RequestLists>(
            &window, FontOf(arguments.value(requestsFont + 1), arguments.value(requestsFont + 2)));
    return app.exec();
}
