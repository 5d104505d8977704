#pragma once
// The voice view of the reading pane: Stop and Start/Pause, the position and length of the
// recording, and a volume slider, over a streaming player. The content file is opened on a worker;
// until it is open, and when it cannot be played, the buttons are disabled and the time shows 0.
#include "Client/ClientContentViews/ContentDisplayBase.h"
#include "Client/ClientContentViews/VoicePlayer.h"

#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QThreadPool;
class QTimer;

class CContentDisplayVoice : public CContentDisplayBase, public CAudioPlayerDelegate
{
    Q_OBJECT
public:
    // Control numbers.
    enum Control : int { StartButton = 1, StopButton = 2, VolumeSlider = 3, TimeLabel = 4 };

    explicit CContentDisplayVoice(QWidget* parent = nullptr);
    ~CContentDisplayVoice() override;

    // Opens the recording on the worker; `loaded` tells whether it can be played.
    void loadFile(const QString& path, int32_t duration);
    void loadFromStream(CAudioPlayer::StreamMaker makeStream, int32_t duration);
    void startPlayback();
    void stopPlayback();
    void changeVolume();
    void updateTimeValues();

    CAudioPlayer* player() const { return m_Player.get(); }
    float volume() const { return m_Volume; }
    bool progressTimerRunning() const;
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QLabel* timeLabel() const { return m_time; }
    // Says that the recording could not be played because there is no sound output.
    QLabel* noOutputNote() const { return m_noOutput; }
    QSlider* volumeSlider() const { return m_slider; }

    void willLeaveContent() override;
    void onPlayerStateChanged(CAudioPlayer* player) override;

Q_SIGNALS:
    void loaded(bool playable);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void placeControls();
    void onControlAction(int control);
    void stateChangedOnMainThread();
    void setPlayer(std::unique_ptr<CAudioPlayer> player);

    std::unique_ptr<CAudioPlayer> m_Player;
    float m_Volume = 0.8f;
    QTimer* m_ProgressTimer;
    QPushButton* m_stop = nullptr;
    QPushButton* m_start = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_noOutput = nullptr;
    QSlider* m_slider = nullptr;
    uint64_t m_generation = 0;
    std::unique_ptr<QThreadPool> m_pool;
};
