#include "Client/Dialogs/DialogUpdate.h"

#include "Client/Account.h"
#include "Client/ClientUpdate.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr QSize kViewSize(440, 110);
// The local copy: read and write, created exclusively (a file or link already there is removed first).
constexpr uint32_t kLocalCopyFlags = FILESTREAM_LOCAL | FILESTREAM_EXCLUSIVE | FILESTREAM_READWRITE;

template <class W>
W* place(CDialogBaseView* view, std::unique_ptr<W> made, const QRect& bottomLeft, const char* outlet)
{
    W* widget = made.release();
    widget->setParent(view);
    widget->setGeometry(BottomLeft::toTopLeft(bottomLeft, kViewSize.height()));
    widget->setObjectName(QString::fromLatin1(outlet));
    return widget;
}

CDialogBaseView* buildUpdateView()
{
    auto* view = new CDialogBaseView;
    view->resize(kViewSize);
    QLabel* first = place(view, CCustomControls::newLabelWithFrame(QRect()), QRect(20, 70, 400, 22), "m_DataLable");
    QFont bold = QApplication::font();
    bold.setPointSizeF(13);
    bold.setBold(true);
    first->setFont(bold);
    QLabel* second = place(view, CCustomControls::newLabelWithFrame(QRect()), QRect(20, 46, 400, 18), "m_InfoLable");
    QFont small = QApplication::font();
    small.setPointSizeF(11);
    second->setFont(small);
    place(view, CCustomControls::newEditProgressWithFrame(QRect()), QRect(20, 18, 400, 14), "m_ProgressBar");
    return view;
}

CDialogBaseView* loadUpdateLayout()
{
    const QString name = QString::fromLatin1(DialogUpdate::kLayout);
    if (!CDialogBase::hasLayout(name))
        CDialogBase::registerLayout(name, buildUpdateView);
    return buildUpdateView();
}

// The bar counts in units that fit its int range: bytes, or larger units for a very large package.
int barUnits(uint64_t bytes, uint64_t total)
{
    int shift = 0;
    while ((total >> shift) > uint64_t(INT_MAX))
        ++shift;
    return int(std::min(bytes, total) >> shift);
}

}  // namespace

DialogUpdate::DialogUpdate(CAccount& session, QString localPath)
    : CDialogBase(loadUpdateLayout(), Setup{QString::fromLatin1(kLayout), DialogFlag::Cancel, {}, 0}),
      mAccount(session)
{
    window()->setWindowTitle(QStringLiteral("qorvel® Client UpDate"));
    m_DataLable = view()->findChild<QLabel*>(QStringLiteral("m_DataLable"));
    m_InfoLable = view()->findChild<QLabel*>(QStringLiteral("m_InfoLable"));
    m_ProgressBar = view()->findChild<QProgressBar*>(QStringLiteral("m_ProgressBar"));
    m_DataLable->setText(StringCustom::newWithResourceKey(QStringLiteral("IDC_STATIC_UPDATE_CAP1")));
    m_InfoLable->setText(StringCustom::newWithResourceKey(QStringLiteral("IDC_STATIC_UPDATE_CAP2")));
    m_ProgressBar->setRange(0, 1);
    m_ProgressBar->setValue(0);
    m_copy->file = std::move(localPath);
    m_Poll = new QTimer(this);
    m_Poll->setInterval(kPollMs);
    connect(m_Poll, &QTimer::timeout, this, &DialogUpdate::pollCopy);
}

DialogUpdate::~DialogUpdate()
{
    const bool keep = successful();
    m_copy->cancel = true;
    // A copy still in a server call then sees the cancel when it returns and removes its file.
    if (!m_thread.stopWithin(std::chrono::milliseconds(kStopMs)))
        qWarning("The update copy did not end in time and was abandoned");
    // A copy that completed just as the user cancelled is not kept either.
    else if (!keep && m_copy->successful)
        QFile::remove(m_copy->file);
}

bool DialogUpdate::onDisplay()
{
    if (!m_thread.joinable()) {
        m_copy->running = true;
        const std::shared_ptr<CApiAccount> api = mAccount.getApiAccount();
        const QString package = mAccount.getQorvelRoot() + QLatin1String(kServerPackage);
        m_thread.start([copy = m_copy, api, package] { copy->run(api, package); });
        // Ticks only while the modal run's loop goes on, so the run always ends from inside it.
        m_Poll->start();
    }
    return CDialogBase::onDisplay();
}

bool DialogUpdate::onButtonCancel()
{
    m_copy->cancel = true;
    return CDialogBase::onButtonCancel();
}

void DialogUpdate::Copy::run(const std::shared_ptr<CApiAccount>& api, const QString& package)
{
    bool ready = false;
    try {
        ready = copyPackage(api, package);
    } catch (...) {
        ready = false;
    }
    successful = ready;
    running = false;
}

bool DialogUpdate::Copy::copyPackage(const std::shared_ptr<CApiAccount>& api, const QString& package)
{
    if (!api || file.isEmpty())
        return false;
    const std::unique_ptr<CApiFileStream> source = api->newFileStream(package, 0);
    if (!source || !source->isOpen())
        return false;
    sourceSize = source->getSize();
    showProgress(0, sourceSize);

    // Whatever stands at the path goes; the new file is created exclusively, so that nothing placed
    // there meanwhile is followed or written through.
    QFile::remove(file);
    std::unique_ptr<CApiFileStream> local = api->newFileStream(file, kLocalCopyFlags);
    if (!local || !local->isOpen())
        return false;

    std::vector<char> buffer(kBlockSize);
    uint64_t total = 0;
    bool written = true;
    while (!cancel) {
        uint32_t got = 0;
        const bool shortRead = source->read(buffer.data(), kBlockSize, &got) != 0;
        if (got == 0)
            break;
        total += got;
        showProgress(total, sourceSize);
        uint32_t put = 0;
        if (local->write(buffer.data(), got, &put) != 0) {
            written = false;
            break;
        }
        if (shortRead)
            break;
    }
    destSize = local->getSize();
    const bool closed = local->close();
    source->close();
    const bool ready = !cancel && written && closed && destSize == sourceSize &&
                       ClientUpdate::verifyPackage(file, sourceSize);
    if (!ready)
        QFile::remove(file);
    return ready;
}

void DialogUpdate::Copy::showProgress(uint64_t copied, uint64_t total)
{
    std::lock_guard lock(reportLock);
    reports.push_back({copied, total});
}

void DialogUpdate::pollCopy()
{
    // Read before the reports: a copy seen as ended has handed over its last report.
    const bool ended = !m_copy->running;
    std::vector<Report> reports;
    {
        std::lock_guard lock(m_copy->reportLock);
        reports.swap(m_copy->reports);
    }
    for (const Report& r : reports) {
        m_ProgressBar->setRange(0, std::max(1, barUnits(r.total, r.total)));
        m_ProgressBar->setValue(barUnits(r.copied, r.total));
        Q_EMIT progressShown(qint64(r.copied));
    }
    if (ended) {
        m_Poll->stop();
        // After Cancel the run is over already.
        if (ModalLoop::isRunning(window()))
            externAbortModal(0);
    }
}
