/*
 * Carries out one update from start to exit without input from the user. The constructor builds
 * the window and calls startUpdatingClient(), which quits a running client through the event loop
 * and then leaves installing and restarting to a worker thread. The worker does not touch widgets:
 * step texts and the closing are posted to the main thread and arrive in the order they were
 * posted. A missing package, a failed installation and a successful one all end in finish().
 */
#include "Update/AppDialogUpdate.h"

#include "Client/CustomControls/CustomControls.h"
#include "Platform/BottomLeft.h"
#include "Platform/ResourceTable.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

// place() measures from this height: the top label at y 92 with height 22 starts 130 - 92 - 22 =
// 16 below the top edge.
constexpr QSize kViewSize(440, 130);

template <class W>
W* place(CDialogBaseView* view, W* widget, const QRect& bottomLeft, const char* outlet)
{
    widget->setParent(view);
    widget->setGeometry(BottomLeft::toTopLeft(bottomLeft, kViewSize.height()));
    widget->setObjectName(QString::fromLatin1(outlet));
    return widget;
}

QFont systemFont(qreal size, bool bold)
{
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

CDialogBaseView* buildUpdateLayout()
{
    auto* view = new CDialogBaseView;
    view->resize(kViewSize);
    place(view, CCustomControls::newLabelWithFrame(QRect()).release(), QRect(20, 92, 400, 22), "infoLable");
    place(view, CCustomControls::newLabelWithFrame(QRect()).release(), QRect(20, 68, 400, 18), "waitTextLable");
    place(view, CCustomControls::newEditProgressWithFrame(QRect()).release(), QRect(20, 34, 400, 14), "progressBar");
    place(view, CCustomControls::newLabelWithFrame(QRect()).release(), QRect(20, 10, 400, 18), "currentInfoLable");
    return view;
}

// Registers the builder once under the layout's name, yet builds a new view for each call.
CDialogBaseView* updateLayout()
{
    const QString name = QString::fromLatin1(CAppDialogUpdate::kLayout);
    if (!CDialogBase::hasLayout(name))
        CDialogBase::registerLayout(name, buildUpdateLayout);
    return buildUpdateLayout();
}

}  // namespace

CAppDialogUpdate::Services CAppDialogUpdate::defaultServices()
{
    Services s;
    s.client = std::make_unique<ClientProcessControl>();
    s.runner = std::make_unique<PkexecRunner>();
    s.script = ResourceTable::resourceDir() + u'/' + QLatin1String(kScriptName);
    s.package = ClientProcess::updatePackagePath();
    s.installPrefix = ClientProcess::installPrefix();
    // exit(), not quit(): the dialog's window refuses the close that quit() asks every window for.
    s.close = [] { QCoreApplication::exit(0); };
    return s;
}

CAppDialogUpdate::CAppDialogUpdate(Services services)
    : CDialogBase(updateLayout(),
                  Setup{QString::fromLatin1(kLayout), DialogFlag::Cancel, {{DialogFlag::Cancel, QStringLiteral("Abbrechen")}}, 0}),
      m_Services(std::move(services))
{
    window()->setWindowTitle(QStringLiteral("qorvel® Client Setup"));
    // The update cannot be broken off, so the dialog's only button stays disabled.
    if (QAbstractButton* cancel = getButton(DialogFlag::Cancel))
        cancel->setEnabled(false);
    m_InfoLable = view()->findChild<QLabel*>(QStringLiteral("infoLable"));
    m_WaitTextLable = view()->findChild<QLabel*>(QStringLiteral("waitTextLable"));
    m_CurrentInfoText = view()->findChild<QLabel*>(QStringLiteral("currentInfoLable"));
    m_ProgressBar = view()->findChild<QProgressBar*>(QStringLiteral("progressBar"));

    m_InfoLable->setFont(systemFont(13, true));
    m_InfoLable->setText(QStringLiteral("Ihr qorvel® Client wird aktualisiert."));
    m_WaitTextLable->setFont(systemFont(11, false));
    QPalette grey = m_WaitTextLable->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    m_WaitTextLable->setPalette(grey);
    m_WaitTextLable->setText(QStringLiteral("Bitte haben Sie etwas Geduld... "));
    m_CurrentInfoText->setText(stepStart());
    // Indeterminate: the bar shows that work goes on.
    m_ProgressBar->setRange(0, 0);

    // Last, since the steps it posts write to the labels set up above.
    startUpdatingClient();
}

CAppDialogUpdate::~CAppDialogUpdate()
{
    // Destroying a std::thread that is still joinable would end the program, and the worker uses
    // this object. The wait lasts as long as the script does; with no worker started there is
    // nothing to join.
    if (m_Worker.joinable())
        m_Worker.join();
}

void CAppDialogUpdate::showStep(const QString& text)
{
    // Queued even when called on the main thread, so that texts from both threads keep one order.
    // The text is captured by value because the call runs after this method has returned.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            m_CurrentInfoText->setText(text);
            Q_EMIT stepShown(text);
        },
        Qt::QueuedConnection);
}

void CAppDialogUpdate::startUpdatingClient()
{
    // Without a package there is nothing to install: the client is left alone.
    if (m_Services.package.isEmpty() || !QFileInfo(m_Services.package).isFile()) {
        qWarning("No update package at %s", qPrintable(m_Services.package));
        finish();
        return;
    }
    // Runs at once or as the answer to KillTask(). Assigning to a thread that is still joinable
    // ends the program, so one dialog can start only one installation.
    const auto install = [this] { m_Worker = std::thread([this] { installAndRestart(); }); };
    if (!clientApplicationIsRunning()) {
        install();
        return;
    }
    showStep(stepQuitting());
    KillTask(install);
}

// The client is started only after a successful installation. If it does not start, that is only
// logged, and the program still closes.
void CAppDialogUpdate::installAndRestart()
{
    showStep(stepInstalling());
    if (startInstallerPackage()) {
        showStep(stepStarting());
        if (!m_Services.client->start())
            qWarning("The client did not start");
    }
    finish();
}

void CAppDialogUpdate::finish()
{
    // Set before the closing is posted, so the close action already finds isFinished() true. It is
    // also set when no package was found and no worker ran.
    m_Finished = true;
    // Queued because the constructor can get here before the application's exec() runs, when
    // QCoreApplication::exit() would have no effect. It also brings the worker's call to the main
    // thread.
    QMetaObject::invokeMethod(this, [this] { closeClientUpdate(); }, Qt::QueuedConnection);
}

bool CAppDialogUpdate::clientApplicationIsRunning()
{
    return m_Services.client->isRunning();
}

void CAppDialogUpdate::KillTask(std::function<void()> then)
{
    // The client control is ours and takes its answer with it; the pointer also covers a control that
    // would outlive this window.
    m_Services.client->quit([self = QPointer<CAppDialogUpdate>(this), then = std::move(then)](bool ended) {
        if (!self)
            return;
        // A client that did not end in time is only logged; the installation goes ahead all the
        // same.
        if (!ended)
            qWarning("The client did not end in time");
        then();
    });
}

bool CAppDialogUpdate::startInstallerPackage()
{
    // Blocks until the script has ended, which is why this runs on the worker thread. The script
    // gets the package as its first argument and the install prefix as its second.
    const IPrivilegedRunner::Result result =
        m_Services.runner->runScript(m_Services.script, {m_Services.package, m_Services.installPrefix});
    if (!result.succeeded)
        qWarning("Update not installed (status %d%s): %s", result.exitStatus, result.refused ? ", refused" : "",
                 qPrintable(result.output));
    // The package is of no use any more, installed or not.
    QFile::remove(m_Services.package);
    return result.succeeded;
}

void CAppDialogUpdate::closeClientUpdate()
{
    // An empty close action leaves the program running.
    if (m_Services.close)
        m_Services.close();
}
