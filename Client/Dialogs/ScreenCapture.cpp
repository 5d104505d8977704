/*
 * Runs one capture at a time: after a settling delay it takes a still of the primary screen, then
 * either saves it whole or shows the overlay and saves the part the user drags. Results leave
 * through finish(), which hands them to the caller's callback. The steps are asynchronous and
 * share m_Generation: cancel() raises it, and a delayed or queued step whose own copy no longer
 * matches ends without a report.
 */
#include "Client/Dialogs/ScreenCapture.h"

#include "Client/Dialogs/ScreenSelectionOverlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

namespace {

const QString kGrabFailed = QStringLiteral("IDS_SCREENSHOT_GRAB_FAILED");
const QString kSaveFailed = QStringLiteral("IDS_SCREENSHOT_SAVE_FAILED");

}  // namespace

CScreenGrabCapture::CScreenGrabCapture(Grab grab, QObject* parent) : QObject(parent), m_Grab(std::move(grab)) {}

CScreenGrabCapture::~CScreenGrabCapture()
{
    cancel();
}

CScreenSelectionOverlay* CScreenGrabCapture::overlay() const
{
    return m_Overlay.data();
}

void CScreenGrabCapture::cancel()
{
    ++m_Generation;
    if (m_Overlay) {
        // Hidden at once, because deleteLater() acts only when control is back in the event loop.
        // A plain delete would destroy the overlay while it is still emitting the signal that led
        // here.
        m_Overlay->hide();
        m_Overlay->deleteLater();
    }
    m_Overlay = nullptr;
}

void CScreenGrabCapture::finish(Done done, ScreenCaptureResult::Status status, const QString& errorKey,
                                std::optional<QPoint> cursor)
{
    ScreenCaptureResult result;
    result.status = status;
    result.cursor = cursor.value_or(QCursor::pos());
    result.errorKey = errorKey;
    done(result);
}

void CScreenGrabCapture::start(Mode mode, const QString& path, QWidget* keepClear, Done done)
{
    // Ends the capture before this one, whose callback then never runs. The generation must be
    // read after this call; a copy read before it would be out of date and the new capture would
    // stop itself.
    cancel();
    const quint64 generation = m_Generation;
    QPointer<QWidget> clear(keepClear);
    QTimer::singleShot(kSettleMs, this, [=, this] {
        if (generation != m_Generation)
            return;
        QScreen* screen = QGuiApplication::primaryScreen();
        // A grabber given to the constructor goes before Qt's own. Without a screen the picture is
        // null and the capture ends as Failed.
        const QPixmap still = !screen ? QPixmap() : m_Grab ? m_Grab(screen) : screen->grabWindow(0);
        if (still.isNull())
            finish(done, ScreenCaptureResult::Status::Failed, kGrabFailed);
        else if (mode == Mode::FullScreen)
            save(still.toImage(), path, QCursor::pos(), done);
        else
            select(still, screen, clear && clear->isVisible() ? clear->frameGeometry() : QRect(), path, done);
    });
}

void CScreenGrabCapture::select(const QPixmap& still, QScreen* screen, const QRect& keepClear, const QString& path,
                                Done done)
{
    auto* overlay = new CScreenSelectionOverlay(still, screen->geometry(), keepClear);
    m_Overlay = overlay;
    connect(overlay, &CScreenSelectionOverlay::selected, this, [=, this](const QRect& pixels, const QPoint& endedAt) {
        const QImage picture = still.copy(pixels).toImage();
        // Must come before save(), which copies the generation: the other way round, the result of
        // this very picture would be dropped.
        cancel();
        save(picture, path, endedAt, done);
    });
    connect(overlay, &CScreenSelectionOverlay::cancelled, this, [=, this] {
        cancel();
        finish(done, ScreenCaptureResult::Status::Cancelled);
    });
    connect(overlay, &CScreenSelectionOverlay::escaped, this, [=, this] {
        cancel();
        finish(done, ScreenCaptureResult::Status::Left);
    });
    overlay->show();
    overlay->raise();
    overlay->activateWindow();
}

void CScreenGrabCapture::save(const QImage& image, const QString& path, const QPoint& cursor, Done done)
{
    const quint64 generation = m_Generation;
    QPointer<CScreenGrabCapture> guard(this);
    // The worker uses only its own copies; the guard is followed on the main thread alone. A
    // cancel() from here on does not stop the write, so the file may still appear, but no result
    // is reported.
    QThreadPool::globalInstance()->start([=] {
        const bool saved = !image.isNull() && image.save(path, "PNG");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!guard || generation != guard->m_Generation)
                    return;
                guard->finish(done, saved ? ScreenCaptureResult::Status::Taken : ScreenCaptureResult::Status::Failed,
                              saved ? QString() : kSaveFailed, cursor);
            },
            Qt::QueuedConnection);
    });
}
