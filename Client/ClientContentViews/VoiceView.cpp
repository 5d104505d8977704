/*
 * Shows a voice message as a row of buttons, time and volume, and drives a CAudioPlayer with them.
 * Opening a recording blocks, so it runs on a worker thread and the result returns to the main
 * thread by a queued call. m_generation tells whether that result is still wanted: a new load,
 * leaving the content and destruction raise it, and a result with an older number is thrown away.
 * The player reports state changes back through the delegate, and the controls follow on the
 * view's thread.
 */
#include "Client/ClientContentViews/VoiceView.h"

#include "Client/CustomControls/CustomControls.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSliderSteps = 1000;

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

QString clock(double seconds)
{
    // Rounds down and treats negative values as 0, so 59.9 seconds still shows as 59.
    QString out;
    FormatSecondsToTimeStringFull(uint64_t(std::max(0.0, std::floor(seconds))), out);
    return out;
}

}  // namespace

CContentDisplayVoice::CContentDisplayVoice(QWidget* parent)
    : CContentDisplayBase(parent)
    , m_ProgressTimer(new QTimer(this))
    , m_pool(std::make_unique<QThreadPool>())
{
    // One worker, so loads are opened one after the other in the order they were asked for.
    m_pool->setMaxThreadCount(1);
    // The profile keeps a percentage: the default 80 becomes 0.8, which is 800 on the slider.
    m_Volume = float(GetProfileInt32("Settings", "Volume", 80)) / 100.0f;
    m_ProgressTimer->setInterval(500);
    connect(m_ProgressTimer, &QTimer::timeout, this, &CContentDisplayVoice::updateTimeValues);
    createControls();
    updateTimeValues();
}

CContentDisplayVoice::~CContentDisplayVoice()
{
    ++m_generation;
    m_pool->clear();
    // An open that hangs on the server is abandoned with its thread rather than waited for.
    if (!m_pool->waitForDone(2000))
        (void)m_pool.release();
    // Done while the view is still whole, because closing the player notifies its delegate, which
    // is this view.
    m_Player.reset();
}

void CContentDisplayVoice::createControls()
{
    m_stop = CCustomControls::newEditButtonWithFrame(QRect(), StopButton, text("IDC_BUTTON_STOP")).release();
    m_start = CCustomControls::newEditButtonWithFrame(QRect(), StartButton, text("IDC_BUTTON_START")).release();
    m_time = CCustomControls::newInlineLabelWithFrame(QRect(), TimeLabel, QString()).release();
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_noOutput = new QLabel(text("IDS_VOICE_NO_OUTPUT"), this);
    m_noOutput->setWordWrap(true);
    m_noOutput->hide();
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, kSliderSteps);
    // Set before valueChanged is connected, so that building the controls does not write the
    // volume back to the profile.
    m_slider->setValue(int(std::lround(m_Volume * kSliderSteps)));
    for (QWidget* w : {static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_time),
                       static_cast<QWidget*>(m_slider)})
        w->setParent(this);
    connect(m_start, &QPushButton::clicked, this, [this] { onControlAction(StartButton); });
    connect(m_stop, &QPushButton::clicked, this, [this] { onControlAction(StopButton); });
    connect(m_slider, &QSlider::valueChanged, this, [this] { onControlAction(VolumeSlider); });
    // Both stay disabled until setPlayer receives a player that opened.
    m_start->setEnabled(false);
    m_stop->setEnabled(false);
    placeControls();
}

void CContentDisplayVoice::placeControls()
{
    // One row along the top edge.
    m_stop->setGeometry(5, 5, 85, 20);
    m_start->setGeometry(95, 5, 85, 20);
    // The time keeps its 120 points unless the font needs more for a length of hours.
    const int timeWidth = std::max(120, m_time->fontMetrics().horizontalAdvance(QStringLiteral("0:00:00 (0:00:00)")) + 6);
    m_time->setGeometry(185, 6, timeWidth, 18);
    // The slider gives up width in a narrow reading pane rather than run past its edge.
    const int sliderX = 185 + timeWidth + 15;
    // With a time label of 120 the slider starts at 320: a view 500 wide gives it the full 160,
    // one 400 wide gives 75, and one 350 wide the minimum of 60.
    m_slider->setGeometry(sliderX, 5, std::clamp(width() - sliderX - 5, 60, 160), 20);
    m_noOutput->setGeometry(5, 30, std::max(100, width() - 10), m_noOutput->heightForWidth(std::max(100, width() - 10)));
}

void CContentDisplayVoice::resizeEvent(QResizeEvent* event)
{
    CContentDisplayBase::resizeEvent(event);
    placeControls();
}

void CContentDisplayVoice::paintEvent(QPaintEvent* event)
{
    QPainter(this).fillRect(event->rect(), Qt::white);
}

void CContentDisplayVoice::loadFile(const QString& path, int32_t duration)
{
    // With no output installed the player gets null, its opening fails and loaded(false) follows.
    auto player = std::make_unique<CAudioPlayer>(VoiceOutput::installed() ? VoiceOutput::installed()() : nullptr);
    // From here the raw pointer owns the player, until the queued call below puts it back into a
    // unique_ptr.
    CAudioPlayer* raw = player.release();
    // Raised before the old player goes, so the result of an earlier load that is still opening is
    // dropped when it arrives.
    const uint64_t generation = ++m_generation;
    setPlayer(nullptr);
    QPointer<CContentDisplayVoice> view(this);
    raw->setVolume(m_Volume);
    m_pool->start([view, raw, path, duration, generation] {
        const bool ok = raw->initPlayerWithPath(path, duration);
        // Posted to the application and not to the view, because the view may be gone by then and
        // the player must still be deleted on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [view, raw, ok, generation] {
                std::unique_ptr<CAudioPlayer> player(raw);
                if (!view || view->m_generation != generation)
                    return;
                view->setPlayer(ok ? std::move(player) : nullptr);
                // Sent after the player is in place, so a receiver can start playback at once.
                Q_EMIT view->loaded(ok);
            },
            Qt::QueuedConnection);
    });
}

void CContentDisplayVoice::loadFromStream(CAudioPlayer::StreamMaker makeStream, int32_t duration)
{
    auto player = std::make_unique<CAudioPlayer>(VoiceOutput::installed() ? VoiceOutput::installed()() : nullptr);
    CAudioPlayer* raw = player.release();
    const uint64_t generation = ++m_generation;
    setPlayer(nullptr);
    QPointer<CContentDisplayVoice> view(this);
    raw->setVolume(m_Volume);
    // The maker runs on the worker thread, so it must not touch widgets. The lambda is mutable so
    // that the maker can be moved on instead of copied.
    m_pool->start([view, raw, makeStream = std::move(makeStream), duration, generation]() mutable {
        const bool ok = raw->initPlayerWithStream(std::move(makeStream), duration);
        QMetaObject::invokeMethod(
            qApp,
            [view, raw, ok, generation] {
                std::unique_ptr<CAudioPlayer> player(raw);
                if (!view || view->m_generation != generation)
                    return;
                view->setPlayer(ok ? std::move(player) : nullptr);
                Q_EMIT view->loaded(ok);
            },
            Qt::QueuedConnection);
    });
}

void CContentDisplayVoice::setPlayer(std::unique_ptr<CAudioPlayer> player)
{
    m_ProgressTimer->stop();
    // Destroying the previous player closes it, which can wait up to kStopReadingMs for its
    // reading thread.
    m_Player = std::move(player);
    if (m_Player) {
        // The player was made on this thread and opened on the worker; it lives here.
        m_Player->setDelegate(this);
    }
    // The delegate was not set while the player was opened, so its Ready state was not reported
    // and the controls are set here instead.
    m_start->setEnabled(m_Player != nullptr);
    m_stop->setEnabled(m_Player != nullptr);
    m_start->setText(text("IDC_BUTTON_START"));
    updateTimeValues();
}

void CContentDisplayVoice::startPlayback()
{
    if (m_Player)
        m_Player->startPlayback();
}

void CContentDisplayVoice::stopPlayback()
{
    if (m_Player)
        m_Player->stopPlayback();
}

void CContentDisplayVoice::onControlAction(int control)
{
    switch (control) {
    case StartButton: startPlayback(); break;
    case StopButton: stopPlayback(); break;
    case VolumeSlider: changeVolume(); break;
    default: break;
    }
}

void CContentDisplayVoice::changeVolume()
{
    m_Volume = float(m_slider->value()) / float(kSliderSteps);
    if (m_Player)
        m_Player->setVolume(m_Volume);
    // The fraction is cut off: slider position 555 is volume 0.555 and is stored as 55.
    WriteProfileInt32("Settings", "Volume", int32_t(m_Volume * 100.0f));
}

void CContentDisplayVoice::updateTimeValues()
{
    // The player answers 0 unless it is playing or paused, so the label returns to the start when
    // a recording ends.
    const double position = m_Player ? m_Player->getPosition() : 0.0;
    const double length = m_Player ? m_Player->getDuration() : 0.0;
    m_time->setText(QStringLiteral("%1 (%2)").arg(clock(position), clock(length)));
}

bool CContentDisplayVoice::progressTimerRunning() const
{
    return m_ProgressTimer->isActive();
}

void CContentDisplayVoice::onPlayerStateChanged(CAudioPlayer* player)
{
    // Drops the last notice of a player being replaced: m_Player already holds the new pointer
    // when the old player is destroyed.
    if (player != m_Player.get())
        return;
    // Widgets may be used only on the view's thread, while the Reading state is reported from the
    // player's reading thread.
    if (QThread::currentThread() != thread()) {
        QPointer<CContentDisplayVoice> view(this);
        QMetaObject::invokeMethod(
            this, [view] { if (view) view->stateChangedOnMainThread(); }, Qt::QueuedConnection);
        return;
    }
    stateChangedOnMainThread();
}

void CContentDisplayVoice::stateChangedOnMainThread()
{
    // A queued notice can arrive after the player was taken away. No state is passed along; the
    // current one is read below, so a late notice still sets the controls correctly.
    if (!m_Player)
        return;
    m_noOutput->setVisible(m_Player->outputFailed());
    // Paused counts as not playing: the button offers to start again and the timer rests.
    if (m_Player->isPlaying()) {
        m_start->setText(text("IDC_BUTTON_PAUSE"));
        if (!m_ProgressTimer->isActive())
            m_ProgressTimer->start();
    } else {
        m_start->setText(text("IDC_BUTTON_START"));
        m_ProgressTimer->stop();
    }
    updateTimeValues();
}

void CContentDisplayVoice::willLeaveContent()
{
    // An open still running on the worker must not bring a player into a view that has been left.
    ++m_generation;
    if (m_Player) {
        m_Player->stopPlayback();
        m_Player->closePlayer();
    }
    setPlayer(nullptr);
}
