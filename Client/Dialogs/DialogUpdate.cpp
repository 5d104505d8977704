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
    m_szFilename = std::move(localPath);
    m_Poll = new QTimer(this);
    m_Poll->setInterval(kPollMs);
    connect(m_Poll, &QTimer::timeout, this, &DialogUpdate::pollCopy);
}

DialogUpdate::~DialogUpdate()
{
    const bool keep = successful();
    m_CancelUpdate = true;
    // Without a time limit: the thread works on this dialog's fields until it ends.
    if (m_thread.joinable())
        m_thread.join();
    // A copy that completed just as the user cancelled is not kept either.
    if (!keep && mSuccessful)
        QFile::remove(m_szFilename);
}

bool DialogUpdate::onDisplay()
{
    if (!m_thread.joinable()) {
        m_threadrunning = true;
        m_thread = std::thread([this] { startDownload(); });
        // Ticks only while the modal run's loop goes on, so the run always ends from inside it.
        m_Poll->start();
    }
    return CDialogBase::onDisplay();
}

bool DialogUpdate::onButtonCancel()
{
    m_CancelUpdate = true;
    return CDialogBase::onButtonCancel();
}

void DialogUpdate::startDownload()
{
    bool ready = false;
    try {
        ready = copyPackage();
    } catch (...) {
        ready = false;
    }
    mSuccessful = ready;
    m_threadrunning = false;
}

bool DialogUpdate::copyPackage()
{
    const std::shared_ptr<CApiAccount> api = mAccount.getApiAccount();
    if (!api || m_szFilename.isEmpty())
        return false;
    const std::unique_ptr<CApiFileStream> source =
        api->newFileStream(mAccount.getQorvelRoot() + QLatin1String(kServerPackage), 0);
    if (!source || !source->isOpen())
        return false;
    m_SourceSize = source->getSize();
    showProgress(0, m_SourceSize);

    // Whatever stands at the path goes; the new file is created exclusively, so that nothing placed
    // there meanwhile is followed or written through.
    QFile::remove(m_szFilename);
    std::unique_ptr<CApiFileStream> local = api->newFileStream(m_szFilename, kLocalCopyFlags);
    if (!local || !local->isOpen())
        return false;

    std::vector<char> buffer(kBlockSize);
    uint64_t total = 0;
    bool written = true;
    while (!m_CancelUpdate) {
        uint32_t got = 0;
        const bool shortRead = source->read(buffer.data(), kBlockSize, &got) != 0;
        if (got == 0)
            break;
        total += got;
        showProgress(total, m_SourceSize);
        uint32_t put = 0;
        if (local->write(buffer.data(), got, &put) != 0) {
            written = false;
            break;
        }
        if (shortRead)
            break;
    }
    m_destSize = local->getSize();
    const bool closed = local->close();
    source->close();
    const bool ready = !m_CancelUpdate && written && closed && m_destSize == m_SourceSize &&
                       ClientUpdate::verifyPackage(m_szFilename, m_SourceSize);
    if (!ready)
        QFile::remove(m_szFilename);
    return ready;
}

void DialogUpdate::showProgress(uint64_t copied, uint64_t total)
{
    std::lock_guard lock(m_ReportLock);
    m_Reports.push_back({copied, total});
}

void DialogUpdate::pollCopy()
{
    // Read before the reports: a copy seen as ended has handed over its last report.
    const bool ended = !m_threadrunning;
    std::vector<Report> reports;
    {
        std::lock_guard lock(m_ReportLock);
        reports.swap(m_Reports);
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
