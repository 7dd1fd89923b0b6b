/*
 * Keeps one desktop entry per application name in the user's autostart folder. EntryPath turns a
 * name into its path, or into an empty string that makes each caller do nothing. RegisterAutostart
 * writes a [Desktop Entry] group with an escaped, quoted Exec line. IsAutostartRegistered reads it
 * back, checking size, NUL bytes and UTF-8 before looking for an Exec key without Hidden=true.
 */
#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

namespace {

constexpr qint64 kMaxEntryBytes = 64 * 1024;

QString AutostartFolder()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one; for example "cfg" gives
    // $HOME/.config/autostart.
    const QString base = QDir::isAbsolutePath(configHome) ? configHome : QDir::homePath() + "/.config";
    return base + "/autostart";
}

QString EntryPath(const QString& appName)
{
    // Rejecting '/' keeps the name to a single file directly inside the autostart folder.
    if (appName.isEmpty() || appName.contains('/'))
        return {};
    return AutostartFolder() + '/' + appName + ".desktop";
}

// The escapes of a desktop-entry string value.
QString EscapeString(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One Exec argument in double quotes; '%' is doubled so it is no field code.
QString QuoteArgument(const QString& argument)
{
    // Inside double quotes, a backslash escapes these four characters. For example, a$b becomes
    // "a\$b" and 50% becomes "50%%".
    QString quoted = "\"";
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

bool HasExecAndIsShown(const QString& text)
{
    bool inEntryGroup = false;
    bool hasExec = false;
    bool hidden = false;
    for (const QStringView rawLine : QStringView(text).split('\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Any other group header ends the entry group, so keys in later groups are not
            // counted; a later [Desktop Entry] header counts again.
            inEntryGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntryGroup || equals < 0)
            continue;
        const QStringView key = line.first(equals).trimmed();
        const QStringView value = line.sliced(equals + 1).trimmed();
        hasExec = hasExec || key == u"Exec";
        hidden = hidden || (key == u"Hidden" && value == u"true");
    }
    return hasExec && !hidden;
}

} // namespace

bool IsAutostartRegistered(const QString& appName)
{
    const QString path = EntryPath(appName);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reading one byte past the limit tells a file of exactly 64 KiB from a larger one without
    // reading the rest.
    const QByteArray bytes = file.read(kMaxEntryBytes + 1);
    if (bytes.size() > kMaxEntryBytes || bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError() && HasExecAndIsShown(text);
}

void RegisterAutostart(const QString& appName, const QString& executablePath)
{
    const QString path = EntryPath(appName);
    if (path.isEmpty() || !QDir().mkpath(AutostartFolder()))
        return;
    const QString entry = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=" + EscapeString(appName) + "\n"
                          "Exec=" + EscapeString(QuoteArgument(executablePath) + " /startup") + "\n";
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(entry.toUtf8());
        file.commit();
    }
}

void UnregisterAutostart(const QString& appName)
{
    const QString path = EntryPath(appName);
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace platform
