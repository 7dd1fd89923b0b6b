/*
 * Builds the window under test against a broker of its own. The settings text, with the broker's
 * port filled in, is written into a temporary folder, and the dialog is given that folder on its
 * command line. Start then shows it and waits for the subscription. The accessors find controls by
 * object names made from their numeric ids.
 */
#include "MonitorFixture.h"

#include "SavedFile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

MonitorFixture::MonitorFixture(const QString& ini, bool utf16)
{
    QCoreApplication::setApplicationName(QStringLiteral("Ostrela"));
    // The default text becomes a port line holding the broker's actual port.
    const QString text = ini.arg(broker.Port());
    // The UTF-16 form is a two-byte mark followed by the string's code units as they lie in
    // memory, two bytes per unit.
    const QByteArray bytes = utf16 ? QByteArray("\xFF\xFE", 2)
                                         + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)
                                   : text.toUtf8();
    if (!WriteSavedFile(IniPath(), bytes))
        qFatal("cannot write %s", qPrintable(IniPath()));
    // Built only after the settings file is written, since the folder passed here is where that
    // file lies.
    dlg = std::make_unique<COstrelaDlg>(QStringList{QCoreApplication::applicationFilePath(), dir.path()});
}

void MonitorFixture::Start()
{
    dlg->show();
    // Exactly one match in list 105 is required, within 30 s; a second SUBACK line fails as well.
    QTRY_VERIFY_WITH_TIMEOUT(Lines(105).filter(QStringLiteral("received SUBACK")).size() == 1, 30000);
}

void MonitorFixture::Publish(const QByteArray& payload, const QString& topic)
{
    broker.Publish(topic, payload);
}

QLabel* MonitorFixture::Label(int id) const
{
    return dlg->findChild<QLabel*>(QString::number(id));
}

platform::ListBox* MonitorFixture::List(int id) const
{
    return dlg->findChild<platform::ListBox*>(QString::number(id));
}

QStringList MonitorFixture::Lines(int id) const
{
    QStringList lines;
    const platform::ListBox* list = List(id);
    // A missing list gives an empty result instead of a null dereference.
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QString MonitorFixture::IniPath() const
{
    return dir.filePath(QStringLiteral("Ostrela.ini"));
}

QByteArray Request(const QString& title, const QString& content)
{
    const QJsonObject request{{"title", title}, {"content", content}};
    // The header values are fixed; only title and content vary between tests.
    const QJsonObject root{{"id", "1"}, {"timestamp", "2024-01-01 00:00:00"}, {"correlationId", "c"},
                           {"request", request}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
