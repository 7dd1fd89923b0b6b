/*
 * Tests the platform autostart calls against a real desktop-entry folder inside a fresh temporary
 * directory for each test. init points XDG_CONFIG_HOME at a config folder there that does not
 * exist yet, and cleanup restores the environment and deletes the directory. Each test drives
 * RegisterAutostart, UnregisterAutostart and IsAutostartRegistered, then reads the files back byte
 * for byte, so a call must leave neighbouring files, foreign entries and odd paths exactly as they
 * were. SplitExec and ExecValue parse the written Exec line on their own, to check that the
 * launched path survives quoting and escaping.
 */
#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Every test except appNameThatNamesNoEntry registers under this name, whose entry Entry() expects
// as Ostrela.desktop.
const QString kApp = QStringLiteral("Ostrela");

// Reads an Exec value back the way a desktop session does: string escapes
// first, then the quoting of arguments, then %% as a literal percent sign.
// A bare ` or $ inside quotes makes the value invalid: an empty list.
QStringList SplitExec(const QString& value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's': unescaped += ' '; break;
        case 'n': unescaped += '\n'; break;
        case 't': unescaped += '\t'; break;
        case 'r': unescaped += '\r'; break;
        case '\\': unescaped += '\\'; break;
        default: unescaped += '\\'; unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size() && QStringView(u"\"`$\\").contains(unescaped[i + 1])) {
            current += unescaped[++i];
        } else if (quoted && (c == '`' || c == '$')) {
            return {};
        } else if (c == '"') {
            quoted = !quoted;
            // Marking the argument as started on a quote makes "" yield an empty argument instead
            // of none.
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            // A run of blanks adds nothing after the first, because inArgument is already false.
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    // %% is undone only after splitting, so a quoted "/opt/100%%" still ends as /opt/100%.
    for (QString& argument : arguments)
        argument.replace("%%", "%");
    return arguments;
}

QString ExecValue(const QByteArray& entry)
{
    // Matches only a line that starts exactly with Exec=, so a key with blanks around = is not
    // found, and the first match wins; no match gives an empty string.
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsWhatIsThere_data();
    void readsWhatIsThere();
    void registerCreatesFolderAndRewrites();
    void unregisterTouchesOnlyItsOwnEntry();
    void notAFileInItsPlace();
    void execStartsTheSamePath_data();
    void execStartsTheSamePath();
    void folderFollowsConfigHome_data();
    void folderFollowsConfigHome();
    void appNameThatNamesNoEntry_data();
    void appNameThatNamesNoEntry();
    void failedWriteLeavesThingsAsTheyWere();

private:
    // The autostart folder under the temporary config home that init exports as XDG_CONFIG_HOME.
    QString Folder() const { return temp->path() + "/config/autostart"; }
    QString Entry() const { return Folder() + "/Ostrela.desktop"; }

    // Recreated in init for every test, so no test sees another's files.
    std::unique_ptr<QTemporaryDir> temp;
    // HOME as found before the test, put back in cleanup because folderFollowsConfigHome points it
    // into the temporary directory.
    QByteArray savedHome;
};

void AutostartTest::init()
{
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    savedHome = qgetenv("HOME");
    // Only the variable is set; the folder stays absent, so registerCreatesFolderAndRewrites can
    // check that registering creates it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp->path() + "/config"));
}

void AutostartTest::cleanup()
{
    // Unset again so the next init starts from the same state.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", savedHome);
    temp.reset();
}

void AutostartTest::readsWhatIsThere_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("registered");

    // A hand-written entry with a comment line and blanks around = must still count as registered.
    const QByteArray foreignEntry = "# written by hand\n[Desktop Entry]\nName = Robot monitor\n"
                                    "Exec = /usr/bin/true --quiet\nType=Application\n";
    QTest::newRow("foreign entry with Exec") << foreignEntry << true;
    QTest::newRow("CR LF lines") << QByteArray("[Desktop Entry]\r\nExec=x\r\n") << true;
    QTest::newRow("empty Exec") << QByteArray("[Desktop Entry]\nExec=\n") << true;
    QTest::newRow("not a desktop entry") << QByteArray("Ostrela starts at login\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=Ostrela\n") << false;
    QTest::newRow("Exec in another group")
        << QByteArray("[Desktop Entry]\nName=Ostrela\n[Desktop Action Stop]\nExec=x\n") << false;
    QTest::newRow("commented Exec") << QByteArray("[Desktop Entry]\n#Exec=x\n") << false;
    // Hidden=true counts as not registered even though Exec is present.
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=x\nHidden=true\n") << false;
    QTest::newRow("not hidden") << QByteArray("[Desktop Entry]\nExec=x\nHidden=false\n") << true;
    QTest::newRow("binary junk") << QByteArray("[Desktop Entry]\nExec=\xff\xfe\x80x\n") << false;
    QTest::newRow("zero byte") << QByteArray("[Desktop Entry]\nExec=x\n\0", 24) << false;

    QByteArray atLimit = foreignEntry;
    // The padding brings the entry to exactly 64 * 1024 bytes: foreignEntry's size, plus 65536
    // minus that size minus 1 signs, plus the final newline.
    atLimit += QByteArray(64 * 1024 - atLimit.size() - 1, '#') + '\n';
    QTest::newRow("64 KiB") << atLimit << true;
    QTest::newRow("one byte too long") << atLimit + '\n' << false;
}

void AutostartTest::readsWhatIsThere()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, registered);
    QVERIFY(QDir().mkpath(Folder()));
    WriteFile(Entry(), content);
    QCOMPARE(platform::IsAutostartRegistered(kApp), registered);
    // Reading alone must leave the file byte for byte as it was written.
    QCOMPARE(ReadAll(Entry()), content);
}

void AutostartTest::registerCreatesFolderAndRewrites()
{
    // Nothing exists under the temporary directory yet, so the first registration must create both
    // folder levels.
    QVERIFY(!QFileInfo::exists(temp->path() + "/config"));
    QVERIFY(!platform::IsAutostartRegistered(kApp));

    const QByteArray expected = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Ostrela\n"
                                "Exec=\"/opt/ostrela/Ostrela\" /startup\n";
    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");
    QVERIFY(platform::IsAutostartRegistered(kApp));
    QCOMPARE(ReadAll(Entry()), expected);

    // A stale entry is replaced, and registering twice in a row gives the same bytes as once.
    WriteFile(Entry(), "stale");
    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");
    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");
    QCOMPARE(ReadAll(Entry()), expected);
    // The listing includes hidden files, so a stray temporary or backup file left by the writes
    // would show here.
    QCOMPARE(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Ostrela.desktop"});
}

void AutostartTest::unregisterTouchesOnlyItsOwnEntry()
{
    // Unregistering with no folder present must not create it.
    platform::UnregisterAutostart(kApp);
    QVERIFY(!QFileInfo::exists(Folder()));

    QVERIFY(QDir().mkpath(Folder()));
    const QByteArray other = "[Desktop Entry]\nExec=other\n";
    WriteFile(Folder() + "/Other.desktop", other);
    // A file with the same base name but no .desktop extension must survive, like Other.desktop.
    WriteFile(Folder() + "/Ostrela", other);
    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");

    platform::UnregisterAutostart(kApp);
    QVERIFY(!platform::IsAutostartRegistered(kApp));
    QVERIFY(!QFileInfo::exists(Entry()));
    // A second unregister with the entry already gone must leave the other files alone.
    platform::UnregisterAutostart(kApp);
    QCOMPARE(ReadAll(Folder() + "/Other.desktop"), other);
    QCOMPARE(ReadAll(Folder() + "/Ostrela"), other);
}

void AutostartTest::notAFileInItsPlace()
{
    // A folder where the entry should be counts as not registered and must not be removed by
    // unregister.
    QVERIFY(QDir().mkpath(Entry() + "/inside"));
    QVERIFY(!platform::IsAutostartRegistered(kApp));
    platform::UnregisterAutostart(kApp);
    QVERIFY(QFileInfo(Entry() + "/inside").isDir());
    QVERIFY(QDir(Entry()).removeRecursively());

    // Opening a FIFO for reading blocks until a writer appears, so this check also needs the call
    // to return at all.
    QCOMPARE(mkfifo(QFile::encodeName(Entry()).constData(), 0600), 0);
    QVERIFY(!platform::IsAutostartRegistered(kApp));
}

void AutostartTest::execStartsTheSamePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("blanks") << QStringLiteral("/home/kim/Robot Monitor/Ostrela");
    QTest::newRow("quotes") << QStringLiteral("/opt/\"new\" it's/Ostrela");
    QTest::newRow("dollar and backtick") << QStringLiteral("/opt/$HOME/`id`/Ostrela");
    QTest::newRow("backslashes") << QStringLiteral("/opt/a\\b\\\\c\\\"d\\/Ostrela");
    QTest::newRow("percent") << QStringLiteral("/opt/100%/%f %%u/Ostrela");
    QTest::newRow("control characters") << QStringLiteral("/opt/line\none\ttab\rcr/Ostrela");
    QTest::newRow("shell characters") << QStringLiteral("/opt/a;b|c&d<e>f*g?h#i(j)~k/Ostrela");
    QTest::newRow("hangul") << QStringLiteral("/home/김/로봇 모니터/Ostrela");
}

void AutostartTest::execStartsTheSamePath()
{
    QFETCH(QString, path);
    platform::RegisterAutostart(kApp, path);
    QVERIFY(platform::IsAutostartRegistered(kApp));
    const QByteArray entry = ReadAll(Entry());
    // Exactly four newlines, one per line of the entry, so control characters in the path must be
    // escaped and must not split the file.
    QCOMPARE(entry.count('\n'), 4);
    // The Exec value, parsed the way a session would, must give back the exact path and the
    // /startup argument.
    QCOMPARE(SplitExec(ExecValue(entry)), (QStringList{path, "/startup"}));
}

void AutostartTest::folderFollowsConfigHome_data()
{
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QByteArray>("configHome");
    // All three rows are expected to fall back to $HOME/.config: unset, empty, and a relative
    // path.
    QTest::newRow("unset") << true << QByteArray();
    QTest::newRow("empty") << false << QByteArray();
    QTest::newRow("relative") << false << QByteArray("config");
}

void AutostartTest::folderFollowsConfigHome()
{
    QFETCH(bool, unset);
    QFETCH(QByteArray, configHome);
    if (unset)
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("HOME", QFile::encodeName(temp->path() + "/home"));
    // With the current folder at temp, a relative "config" would resolve to temp/config, which the
    // check below requires to stay absent.
    QDir::setCurrent(temp->path());

    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");
    QVERIFY(platform::IsAutostartRegistered(kApp));
    QVERIFY(QFileInfo(temp->path() + "/home/.config/autostart/Ostrela.desktop").isFile());
    QVERIFY(!QFileInfo::exists(temp->path() + "/config"));

    platform::UnregisterAutostart(kApp);
    QVERIFY(!QFileInfo::exists(temp->path() + "/home/.config/autostart/Ostrela.desktop"));
}

void AutostartTest::appNameThatNamesNoEntry_data()
{
    QTest::addColumn<QString>("appName");
    QTest::newRow("empty") << QString();
    QTest::newRow("climbs out") << QStringLiteral("../Ostrela");
    QTest::newRow("sub folder") << QStringLiteral("robots/Ostrela");
}

void AutostartTest::appNameThatNamesNoEntry()
{
    QFETCH(QString, appName);
    QVERIFY(QDir().mkpath(Folder() + "/robots"));
    const QByteArray entry = "[Desktop Entry]\nExec=x\n";
    // Decoys sit at the paths that an empty name, "../Ostrela" and "robots/Ostrela" would each
    // form by plain joining, so any such use would read or change one of them.
    WriteFile(Folder() + "/.desktop", entry);
    WriteFile(Folder() + "/../Ostrela.desktop", entry);
    WriteFile(Folder() + "/robots/Ostrela.desktop", entry);

    QVERIFY(!platform::IsAutostartRegistered(appName));
    platform::UnregisterAutostart(appName);
    platform::RegisterAutostart(appName, "/opt/ostrela/Ostrela");
    QCOMPARE(ReadAll(Folder() + "/.desktop"), entry);
    QCOMPARE(ReadAll(Folder() + "/../Ostrela.desktop"), entry);
    QCOMPARE(ReadAll(Folder() + "/robots/Ostrela.desktop"), entry);
}

void AutostartTest::failedWriteLeavesThingsAsTheyWere()
{
    // A plain file where the config folder should be makes creating the autostart folder fail.
    WriteFile(temp->path() + "/config", "not a folder");
    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");
    QVERIFY(!platform::IsAutostartRegistered(kApp));
    // The failed registration must neither report success nor touch the file that blocked it.
    QCOMPARE(ReadAll(temp->path() + "/config"), QByteArray("not a folder"));

    QVERIFY(QFile::remove(temp->path() + "/config"));
    // A folder now sits at the entry's own path, so the entry cannot be written there.
    QVERIFY(QDir().mkpath(Entry()));
    platform::RegisterAutostart(kApp, "/opt/ostrela/Ostrela");
    QVERIFY(QFileInfo(Entry()).isDir());
    // Only the blocking folder remains, with no temporary file left beside it.
    QCOMPARE(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Ostrela.desktop"});
}

QTEST_GUILESS_MAIN(AutostartTest)
#include "AutostartTest.moc"
