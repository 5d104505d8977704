#pragma once
// The internal notification bus: numbered application messages under a few fixed names, between
// parts of the program that do not know each other.
//
// A notification carries a name, an optional sender and user info with "message" (qint32) and,
// only when a parameter was given, "parameter". A parameter is a QVariant:
//   - a QObject (dialog, document, window, controller) travels as QPointer<QObject>, so that an
//     observer never sees a dangling pointer: read it with BusNotification::parameterObject();
//   - an integer travels as int, a text as QString;
//   - an API object travels as its std::shared_ptr, read with parameter().value<std::shared_ptr<T>>().
// A null QObject or an invalid QVariant is no parameter at all.
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>

// Names of the bus.
inline constexpr QLatin1String kNotifyJixInternal{"$JIXINTERNAL$"};
inline constexpr QLatin1String kNotifyEditor{"$EDITORNOTIFY$"};
inline constexpr QLatin1String kNotifyCalendar{"$CALENDARNOTIFY$"};
inline constexpr QLatin1String kNotifyQvApiScan{"QvApiScanNotify"};
inline constexpr QLatin1String kNotifyDatePickerDateChanged{"CTextDatePickerDateChangedNotification"};

// Keys of the user info.
inline constexpr QLatin1String kNotifyKeyMessage{"message"};
inline constexpr QLatin1String kNotifyKeyParameter{"parameter"};

// Messages of "$JIXINTERNAL$".
namespace JixMessage {
inline constexpr qint32 SelectFolder = 1;           // folder path; sender the favourites bar when it posts
inline constexpr qint32 ReadingPaneChanged = 2;     // none
inline constexpr qint32 UpdateButtonBar = 4;        // the button-bar controller
inline constexpr qint32 WindowFinished = 5;         // the dialog or document that finished
inline constexpr qint32 SelectTreeFolder = 6;       // folder path
inline constexpr qint32 FolderLoaded = 7;           // folder path; sender the archive tree when it caused it
inline constexpr qint32 NewsLoaded = 8;             // none
inline constexpr qint32 NewMessageScreenshot = 9;   // 0: picture in the body, 1: attached
inline constexpr qint32 ReminderCount = 17;         // the reminder notification
inline constexpr qint32 ChatExpanded = 104;         // the chat window
inline constexpr qint32 FeedIconsLoaded = 208;      // none
inline constexpr qint32 FeedsChanged = 209;         // 1: rebuild the tabs, 0: reload only
inline constexpr qint32 PreviewText = 304;          // the list row's item
inline constexpr qint32 PreviewTextSecond = 306;    // the list row's item
}  // namespace JixMessage

// Messages of "$EDITORNOTIFY$".
namespace EditorMessage {
inline constexpr qint32 ItemSaved = 1;              // the saved or sent item
inline constexpr qint32 AppointmentCreated = 3;     // none
inline constexpr qint32 TaskCreated = 4;            // none
inline constexpr qint32 TaskCopyUpdated = 5;        // the task item
inline constexpr qint32 TaskCompletedReport = 6;    // the task item
}  // namespace EditorMessage

// Message of "$CALENDARNOTIFY$": the selection changed (a number).
inline constexpr qint32 kCalendarSelectionChanged = 1;
// Message of "QvApiScanNotify": server events wait for a watcher (the session object).
inline constexpr qint32 kQvApiScanEventsWaiting = 0;
// Message of "CTextDatePickerDateChangedNotification": no parameter, sender the date field.
inline constexpr qint32 kDatePickerDateChanged = 0;

// One delivered notification.
class BusNotification
{
public:
    BusNotification() = default;
    BusNotification(QString name, QObject* sender, QVariantMap userInfo);

    const QString& name() const { return m_name; }
    // Null when posted without a sender or when the sender is gone.
    QObject* sender() const { return m_sender.data(); }
    const QVariantMap& userInfo() const { return m_userInfo; }

    qint32 message() const;
    bool hasParameter() const;
    // Invalid when there is none.
    QVariant parameter() const;
    // The parameter's QObject; null when there is none, it is not an object or it is gone.
    QObject* parameterObject() const;
    template <class T>
    T* parameterAs() const
    {
        return qobject_cast<T*>(parameterObject());
    }

private:
    QString m_name;
    QPointer<QObject> m_sender;
    QVariantMap m_userInfo;
};

// The user info of a message: "message" and, when `parameter` is valid, "parameter".
QVariantMap makeBusUserInfo(qint32 code, const QVariant& parameter);
// A QObject as a parameter (QPointer-safe); invalid for null.
QVariant busParameter(QObject* object);

// The process-wide default center. Observers may be added and removed on any thread, also from inside
// a callback; a callback added during a delivery does not get that delivery.
class NotificationCenter
{
public:
    using ObserverId = quint64;
    using Callback = std::function<void(const BusNotification&)>;

    static NotificationCenter& defaultCenter();

    // Observes `name` from any sender. The observer is removed when `context` is destroyed, and its
    // callback never runs afterwards. Removal (explicit or by destruction) waits for a call of the
    // callback that is running on another thread, so a callback that waits for the remover's thread
    // must not exist. A null context lives until removed.
    ObserverId addObserver(const QString& name, QObject* context, Callback callback);
    void removeObserver(ObserverId id);
    // Every observer of the context, or only those of one name.
    void removeObserver(QObject* context);
    void removeObserver(QObject* context, const QString& name);

    // Runs the observers of the notification's name on the calling thread before returning.
    void post(const BusNotification& notification);

private:
    NotificationCenter();
    struct Observer;
    struct Private;
    Private* d;
};

// At once on the calling thread, no sender.
void PostMessage(const QString& name, qint32 code);
void PostMessage(const QString& name, qint32 code, const QVariant& parameter);
void PostMessage(const QString& name, qint32 code, QObject* parameter);
// The integer travels as a number (int).
void PostMessage(const QString& name, qint32 code, int parameter);

// On the main thread: called there, the observers run before it returns; called on another thread,
// the delivery is queued to the main thread without waiting, in posting order.
void PostMainThreadMessage(const QString& name, qint32 code, const QVariant& parameter, QObject* sender = nullptr);
void PostMainThreadMessage(const QString& name, qint32 code, QObject* parameter, QObject* sender = nullptr);
// So that a literal 0 travels as a number, not as a null object.
void PostMainThreadMessage(const QString& name, qint32 code, int parameter, QObject* sender = nullptr);
