/*
 * Runs an uninstall as a chain of callbacks: it ends the client, deletes its desktop items and
 * then has the privileged runner start a script with the install prefix. Start passes its done
 * callback down the chain, which calls it with the outcome, and reports progress to the delegate
 * if there is one.
 */
#include "Uninstaller/TaskManager.h"

#include "Platform/ResourceTable.h"

#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

TaskManager::TaskManager(std::unique_ptr<IClientControl> client, std::unique_ptr<IPrivilegedRunner> runner)
    : m_Client(std::move(client)),
      m_Runner(std::move(runner)),
      m_DesktopFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)),
      m_Script(ResourceTable::resourceDir() + u'/' + QLatin1String(kScriptName)),
      m_Prefix(ClientProcess::installPrefix())
{
}

void TaskManager::progress(double value)
{
    if (m_Delegate)
        m_Delegate->refreshTheProgressBar(value);
}

void TaskManager::Start(std::function<void(bool)> done)
{
    qInfo("Start");
    progress(10);
    KillTask([this, done = std::move(done)]() mutable {
        removeShortcut();
        progress(20);
        qInfo("Client close");
        progress(30);
        DoUninstall([this, done = std::move(done)](bool succeeded) {
            // A failure leaves the bar at 30 with the desktop items already gone; a missing script
            // ends here too.
            if (!succeeded) {
                qInfo("Uninstall failed, aborted by user");
                done(false);
                return;
            }
            progress(80);
            qInfo("Uninstall finished");
            // The bar rests at 80 for a moment before it is full.
            m_FinishPause.disconnect();
            // Without the disconnect above, a second run would also call the first run's done.
            m_FinishPause.setSingleShot(true);
            QObject::connect(&m_FinishPause, &QTimer::timeout, &m_FinishPause, [this, done] {
                progress(100);
                done(true);
            });
            m_FinishPause.start(std::max(m_FinishPauseMs, 0));
        });
    });
}

void TaskManager::KillTask(std::function<void()> then)
{
    // The client owns its answers: none comes once this task is gone.
    m_Client->quit([then = std::move(then)](bool ended) {
        // A client that does not end in time is only logged, and the uninstall goes on.
        if (!ended)
            qInfo("The client did not end in time");
        then();
    });
}

void TaskManager::removeShortcut()
{
    // An empty folder would turn the paths below into names in the root directory.
    if (m_DesktopFolder.isEmpty())
        return;
    for (const char* name : kDesktopItems) {
        const QString path = m_DesktopFolder + u'/' + QString::fromUtf8(name);
        // isFile() follows links, so a broken link is caught by isSymLink() alone; unlink removes
        // the link and not its target.
        const QFileInfo item(path);
        // A file or a link; a folder of that name is the user's own and stays.
        if (item.isSymLink() || item.isFile())
            ::unlink(QFile::encodeName(path).constData());
    }
}

void TaskManager::DoUninstall(std::function<void(bool)> done)
{
    qInfo("%s", qPrintable(m_Script));
    // A missing script fails without asking the runner, and the zero timer calls done only after
    // this method has returned.
    if (!QFileInfo(m_Script).isFile()) {
        // The timer lives as long as this object, as the runner's answers do.
        QTimer::singleShot(0, &m_FinishPause, [done = std::move(done)] { done(false); });
        return;
    }
    m_Runner->startScript(m_Script, {m_Prefix}, [done = std::move(done)](const IPrivilegedRunner::Result& result) {
        if (!result.succeeded && !result.output.isEmpty())
            qInfo("%s", qPrintable(result.output));
        done(result.succeeded);
    });
}
