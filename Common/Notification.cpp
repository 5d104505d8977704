/*
 * Delivers named notifications to registered callbacks on the posting thread; the main-thread
 * variants queue the delivery when called elsewhere. post() copies the matching observers under
 * the center's lock, then marks each one as running under its own lock and calls it with no lock
 * held. Removal takes observers off the list first and then waits for calls running on other
 * threads. The center's lock and an observer's lock are not held together, so callbacks can
 * themselves post, add and remove.
 */
#include "Common/Notification.h"

#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// BusNotification

BusNotification::BusNotification(QString name, QObject* sender, QVariantMap userInfo)
    : m_name(std::move(name)), m_sender(sender), m_userInfo(std::move(userInfo))
{
}

qint32 BusNotification::message() const
{
    // A missing key reads as 0, which is also a code in use, so 0 does not prove that a message
    // was given.
    return m_userInfo.value(kNotifyKeyMessage).toInt();
}

bool BusNotification::hasParameter() const
{
    return m_userInfo.contains(kNotifyKeyParameter);
}

QVariant BusNotification::parameter() const
{
    return m_userInfo.value(kNotifyKeyParameter);
}

QObject* BusNotification::parameterObject() const
{
    const QVariant p = parameter();
    // The stored type must match exactly; a QPointer to a derived class, or an integer, falls
    // through to null.
    if (p.metaType() == QMetaType::fromType<QPointer<QObject>>())
        return p.value<QPointer<QObject>>().data();
    if (p.metaType() == QMetaType::fromType<QObject*>())
        return p.value<QObject*>();
    return nullptr;
}

QVariantMap makeBusUserInfo(qint32 code, const QVariant& parameter)
{
    QVariantMap info;
    info.insert(kNotifyKeyMessage, QVariant::fromValue<qint32>(code));
    // The number 0 is a valid QVariant and is stored, so hasParameter() is true for it; only an
    // invalid one leaves the key out.
    if (parameter.isValid())
        info.insert(kNotifyKeyParameter, parameter);
    return info;
}

QVariant busParameter(QObject* object)
{
    // If the object dies after this, hasParameter() stays true while parameterObject() gives null.
    return object ? QVariant::fromValue(QPointer<QObject>(object)) : QVariant();
}

// ---------------------------------------------------------------------------------------------------
// NotificationCenter

struct NotificationCenter::Observer
{
    ObserverId id = 0;
    QString name;
    // Tells an observer made without a context from one whose context is gone, since the QPointer
    // is null in both cases.
    bool hasContext = false;
    QPointer<QObject> context;
    Callback callback;
    QMetaObject::Connection destroyedConnection;

    // Guards alive, runningOn and destroyedConnection; the other fields are set before the
    // observer is listed.
    std::mutex lock;
    std::condition_variable idle;
    bool alive = true;
    std::vector<Qt::HANDLE> runningOn;  // threads inside the callback now
};

struct NotificationCenter::Private
{
    std::mutex lock;
    std::vector<std::shared_ptr<Observer>> observers;
    ObserverId nextId = 1;

    // Marks the observer dead and waits until no other thread runs its callback. A callback that
    // removes itself goes on to its end.
    static void retire(const std::shared_ptr<Observer>& o)
    {
        const Qt::HANDLE self = QThread::currentThreadId();
        std::unique_lock<std::mutex> guard(o->lock);
        o->alive = false;
        const QMetaObject::Connection destroyed = std::exchange(o->destroyedConnection, {});
        guard.unlock();
        QObject::disconnect(destroyed);
        guard.lock();
        // With only this thread in runningOn the wait ends at once, which lets a callback remove
        // itself; with another thread there too, it lasts until that thread's entry is erased.
        o->idle.wait(guard, [&] {
            return std::all_of(o->runningOn.begin(), o->runningOn.end(), [&](Qt::HANDLE t) { return t == self; });
        });
    }

    template <class Pred>
    void removeWhere(Pred pred)
    {
        std::vector<std::shared_ptr<Observer>> gone;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Stable, so that the remaining observers keep the order in which they were added,
            // which is the order of delivery.
            auto it = std::stable_partition(observers.begin(), observers.end(),
                                            [&](const std::shared_ptr<Observer>& o) { return !pred(*o); });
            gone.assign(std::make_move_iterator(it), std::make_move_iterator(observers.end()));
            observers.erase(it, observers.end());
        }
        // The wait comes after the center's lock is released: a running callback that posts or
        // adds an observer needs that lock and could otherwise never finish.
        for (const auto& o : gone)
            retire(o);
    }
};

NotificationCenter::NotificationCenter() : d(new Private) {}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers and posts may still come while static objects go away.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, QObject* context, Callback callback)
{
    auto o = std::make_shared<Observer>();
    o->name = name;
    o->hasContext = context != nullptr;
    o->context = context;
    o->callback = std::move(callback);
    {
        std::lock_guard<std::mutex> guard(d->lock);
        o->id = d->nextId++;
        d->observers.push_back(o);
    }
    if (context) {
        // Direct: runs on the destroying thread, before the context's memory is gone.
        const ObserverId id = o->id;
        // Removal goes by id because the QPointer is already cleared when destroyed() is emitted,
        // so a match by context would find nothing.
        QMetaObject::Connection c =
            QObject::connect(context, &QObject::destroyed, [this, id] { removeObserver(id); });
        std::lock_guard<std::mutex> guard(o->lock);
        o->destroyedConnection = c;
    }
    return o->id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    d->removeWhere([id](const Observer& o) { return o.id == id; });
}

void NotificationCenter::removeObserver(QObject* context)
{
    if (context)
        d->removeWhere([context](const Observer& o) { return o.hasContext && o.context == context; });
}

void NotificationCenter::removeObserver(QObject* context, const QString& name)
{
    if (context)
        d->removeWhere(
            [context, &name](const Observer& o) { return o.hasContext && o.context == context && o.name == name; });
}

void NotificationCenter::post(const BusNotification& notification)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        for (const auto& o : d->observers)
            if (o->name == notification.name())
                targets.push_back(o);
    }
    const Qt::HANDLE self = QThread::currentThreadId();
    for (const auto& o : targets) {
        {
            std::lock_guard<std::mutex> guard(o->lock);
            // Checked right before each call: an earlier callback in this loop or another thread
            // may have removed the observer since the copy was made.
            if (!o->alive || (o->hasContext && o->context.isNull()))
                continue;
            o->runningOn.push_back(self);
        }
        o->callback(notification);
        {
            std::lock_guard<std::mutex> guard(o->lock);
            // Erases one entry only: a callback that posts its own name again has this thread
            // listed twice, and the outer call is still running when the inner one ends.
            o->runningOn.erase(std::find(o->runningOn.begin(), o->runningOn.end(), self));
        }
        o->idle.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------------
// Posting

void PostMessage(const QString& name, qint32 code)
{
    PostMessage(name, code, QVariant());
}

void PostMessage(const QString& name, qint32 code, const QVariant& parameter)
{
    NotificationCenter::defaultCenter().post(BusNotification(name, nullptr, makeBusUserInfo(code, parameter)));
}

void PostMessage(const QString& name, qint32 code, QObject* parameter)
{
    PostMessage(name, code, busParameter(parameter));
}

void PostMessage(const QString& name, qint32 code, int parameter)
{
    PostMessage(name, code, QVariant(parameter));
}

void PostMainThreadMessage(const QString& name, qint32 code, const QVariant& parameter, QObject* sender)
{
    BusNotification n(name, sender, makeBusUserInfo(code, parameter));
    // A post made on the main thread does not wait for deliveries that other threads have queued,
    // so it can overtake them.
    if (onMainThread()) {
        NotificationCenter::defaultCenter().post(n);
        return;
    }
    // Queued events from one thread keep their order.
    queueCall(QCoreApplication::instance(), [n = std::move(n)] { NotificationCenter::defaultCenter().post(n); });
}

void PostMainThreadMessage(const QString& name, qint32 code, QObject* parameter, QObject* sender)
{
    PostMainThreadMessage(name, code, busParameter(parameter), sender);
}

void PostMainThreadMessage(const QString& name, qint32 code, int parameter, QObject* sender)
{
    PostMainThreadMessage(name, code, QVariant(parameter), sender);
}
