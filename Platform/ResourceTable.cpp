/*
 * Serves texts by key from string table files, each read once and then kept in memory. A lookup
 * finds the resource folder, loads the named table on its first use, and answers from g_tables
 * after that. The one mutex guards both the folder and the tables, and setting another folder
 * drops the tables so that they are read again.
 */
#include "Platform/ResourceTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

// File format: UTF-8 text, one "KEY=text" a line; "#" starts a comment line; "\n", "\t" and "\\"
// in the text stand for a line feed, a tab and a backslash.
namespace {

QMutex g_lock;
QString g_dir;
QHash<QString, QHash<QString, QString>> g_tables;

QString unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash before any other character yields that character, and one at the very end of
        // the text stays as it is.
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

QHash<QString, QString> loadTable(const QString& dir, const QString& table)
{
    QHash<QString, QString> entries;
    QFile f(dir + QStringLiteral("/strings/") + table + QStringLiteral(".strings"));
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QString text = QString::fromUtf8(f.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" or with nothing before it. Only the first "=" splits, so "A=b=c"
        // gives the key A and the text "b=c"; a repeated key keeps its last text.
        if (eq <= 0)
            continue;
        entries.insert(line.left(eq).trimmed().toString(), unescape(line.mid(eq + 1)));
    }
    return entries;
}

}  // namespace

namespace ResourceTable {

QString resourceDir()
{
    QMutexLocker lock(&g_lock);
    if (g_dir.isEmpty()) {
        // applicationDirPath() needs an application object, so without one the link in /proc gives
        // the path. A program in /opt/q/bin gets /opt/q/share/qorvel.
        const QString exeDir = QCoreApplication::instance()
                                   ? QCoreApplication::applicationDirPath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
        g_dir = QDir::cleanPath(exeDir + QStringLiteral("/../share/qorvel"));
    }
    return g_dir;
}

void setResourceDir(const QString& dir)
{
    QMutexLocker lock(&g_lock);
    g_dir = dir;
    g_tables.clear();
}

QString lookup(const QString& key, const QString& table)
{
    // Must come before the lock: resourceDir() takes the same non-recursive mutex and would
    // deadlock.
    const QString dir = resourceDir();
    QMutexLocker lock(&g_lock);
    auto it = g_tables.find(table);
    // A file that cannot be opened is kept as an empty table too, so it is not tried again on
    // every lookup.
    if (it == g_tables.end())
        it = g_tables.insert(table, loadTable(dir, table));
    const auto entry = it->constFind(key);
    return entry == it->constEnd() ? QString() : *entry;
}

}  // namespace ResourceTable
