#include "Uninstaller/TaskManager.h"

#include "Platform/ResourceTable.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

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

bool TaskManager::Start()
{
    qInfo("Start");
    progress(10);
    KillTask();
    removeShortcut();
    progress(20);
    qInfo("Client close");
    progress(30);
    if (!DoUninstall()) {
        qInfo("Uninstall failed, aborted by user");
        return false;
    }
    progress(80);
    qInfo("Uninstall finished");
    if (m_FinishPauseMs > 0) {
        // The window stays drawn during the pause.
        QEventLoop pause;
        QTimer::singleShot(m_FinishPauseMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    progress(100);
    return true;
}

bool TaskManager::KillTask()
{
    m_Client->quit();
    return true;
}

void TaskManager::removeShortcut()
{
    if (m_DesktopFolder.isEmpty())
        return;
    for (const char* name : kDesktopItems) {
        const QString path = m_DesktopFolder + u'/' + QString::fromUtf8(name);
        const QFileInfo item(path);
        // A file or a link; a folder of that name is the user's own and stays.
        if (item.isSymLink() || item.isFile())
            ::unlink(QFile::encodeName(path).constData());
    }
}

bool TaskManager::DoUninstall()
{
    qInfo("%s", qPrintable(m_Script));
    if (!QFileInfo(m_Script).isFile())
        return false;
    const IPrivilegedRunner::Result result = m_Runner->runScript(m_Script, {m_Prefix});
    if (!result.succeeded && !result.output.isEmpty())
        qInfo("%s", qPrintable(result.output));
    return result.succeeded;
}
