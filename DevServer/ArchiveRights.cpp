/*
 * Works out what a user may do in a folder from small text files along its path. A check first
 * settles whether the folder is personal, then climbs from it towards a top folder, parsing the
 * grant files it can open until one decides. Nothing is cached, so a rewritten file counts from
 * the next check.
 */
#include "DevServer/ArchiveRights.h"

#include "DevServer/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DevArchiveRights {

std::map<int32_t, uint32_t> parse(const QByteArray& text)
{
    std::map<int32_t, uint32_t> grants;
    for (QByteArray line : text.split('\n')) {
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray who = line.left(eq).trimmed();
        bool ok = false;
        // Base 0 lets the prefix choose the number base, so "7 = 0x1F # x" gives user 7 the rights
        // 31.
        const uint32_t rights = line.mid(eq + 1).trimmed().toUInt(&ok, 0);
        if (!ok || rights > kAll)
            continue;
        if (who == "*") {
            grants[-1] = rights;
            continue;
        }
        // Negative ids are dropped, so key -1 can only come from "*"; a repeated id keeps its last
        // valid line.
        const int32_t id = who.toInt(&ok, 10);
        if (ok && id >= 0)
            grants[id] = rights;
    }
    return grants;
}

namespace {

// The grant of the nearest ".rights" file from the folder up to `top` (inclusive) that names the
// user or everybody.
std::optional<uint32_t> granted(const QString& folder, const QString& top, int32_t userId)
{
    QString dir = QDir::cleanPath(folder);
    const QString stop = QDir::cleanPath(top);
    for (;;) {
        QFile file(dir + QLatin1Char('/') + kFileName);
        if (file.open(QIODevice::ReadOnly)) {
            const auto grants = parse(file.read(64 * 1024));
            if (auto it = grants.find(userId); it != grants.end())
                return it->second;
            // A nearer "*" beats the user's own line higher up, but a file naming neither lets the
            // climb go on.
            if (auto it = grants.find(-1); it != grants.end())
                return it->second;
        }
        // The length test also ends the climb for a folder outside `top`.
        if (dir.compare(stop, Qt::CaseInsensitive) == 0 || dir.size() <= stop.size())
            return std::nullopt;
        const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return std::nullopt;
        dir.truncate(slash);
    }
}

}  // namespace

uint32_t of(const DevStore& store, int32_t userId, const QString& localFolder)
{
    const std::optional<int32_t> owner = store.personalFolderOwner(localFolder);
    if (owner && *owner == userId)
        return kAll;
    if (owner) {
        const std::optional<QString> personal = store.localPath(store.userFolder(*owner));
        // With no grant found, a personal folder is closed to others, whereas the folders handled
        // below default to all rights.
        return personal ? granted(localFolder, *personal, userId).value_or(0) : 0;
    }
    const std::optional<QString> root = store.localPath(store.sysPath(30));
    return root ? granted(localFolder, *root, userId).value_or(kAll) : kAll;
}

bool allows(const DevStore& store, int32_t userId, const QString& localFolder, uint32_t needed)
{
    const uint32_t rights = of(store, userId, localFolder);
    // Every needed bit must be held: rights 0x80 fail a need of 0x82.
    return needed == 0 ? rights != 0 : (rights & needed) == needed;
}

bool write(const QString& localFolder, const std::map<int32_t, uint32_t>& grants)
{
    QByteArray text;
    for (const auto& [who, rights] : grants)
        text += (who < 0 ? QByteArray("*") : QByteArray::number(who)) + '=' + QByteArray::number(rights) + '\n';
    QSaveFile file(localFolder + QLatin1Char('/') + kFileName);
    // The old file stays in place unless commit() succeeds.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

}  // namespace DevArchiveRights
