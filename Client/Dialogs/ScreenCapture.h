#pragma once
// Taking a picture of the screen for the screenshot dialog. The desktop's own picture tool is not
// there: CScreenGrabCapture grabs the main screen in the process and lets the user drag a rectangle
// over a still of it (the window mode of the dialog takes a rectangle, too, as there is no window
// picker). Tests give the dialog a fake.
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CScreenSelectionOverlay;
class QScreen;

struct ScreenCaptureResult
{
    // Cancelled: nothing taken this time; Left: the user pressed Escape and wants no picture at all.
    enum class Status { Taken, Cancelled, Left, Failed };
    Status status = Status::Cancelled;
    // Where the pointer was when the capture ended, in screen coordinates.
    QPoint cursor;
    // Failed: the resource key of the text that tells the user why.
    QString errorKey;
};

class IScreenCapture
{
public:
    enum class Mode { Rectangle, FullScreen };
    using Done = std::function<void(const ScreenCaptureResult&)>;

    virtual ~IScreenCapture() = default;
    // Takes a PNG picture into the file at the path; `done` runs once, later, on the main thread. A
    // rectangle capture leaves the window `keepClear` (may be null) uncovered, so that it can still
    // be clicked.
    virtual void start(Mode mode, const QString& path, QWidget* keepClear, Done done) = 0;
    // Ends a capture that is going on; its `done` never runs.
    virtual void cancel() = 0;
};

class CScreenGrabCapture : public QObject, public IScreenCapture
{
    Q_OBJECT
public:
    // How long a capture waits for windows just hidden to leave the screen.
    static constexpr int kSettleMs = 250;

    // The screen's picture; a null one means it cannot be read.
    using Grab = std::function<QPixmap(QScreen* screen)>;
    explicit CScreenGrabCapture(Grab grab = {}, QObject* parent = nullptr);
    ~CScreenGrabCapture() override;

    void start(Mode mode, const QString& path, QWidget* keepClear, Done done) override;
    void cancel() override;

    // The selection window of a rectangle capture going on; null otherwise.
    CScreenSelectionOverlay* overlay() const;

private:
    // The picture is written on a worker; `done` hears of it on the main thread unless cancelled.
    void save(const QImage& image, const QString& path, const QPoint& cursor, Done done);
    // The pointer's position is the cursor's unless given.
    void finish(Done done, ScreenCaptureResult::Status status, const QString& errorKey = QString(),
                std::optional<QPoint> cursor = std::nullopt);
    void select(const QPixmap& still, QScreen* screen, const QRect& keepClear, const QString& path, Done done);

    Grab m_Grab;
    QPointer<CScreenSelectionOverlay> m_Overlay;
    quint64 m_Generation = 0;
};
