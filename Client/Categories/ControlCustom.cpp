/*
 * Calls methods by name through Qt's meta-object system, and reads and writes number-valued
 * dictionaries. An action name is split by methodName and looked up by methodIndex;
 * targetForAction uses that lookup to choose a receiver, and sendAction repeats it there to learn
 * the method and whether it takes the sender. In the dictionary half, the number readers share one
 * conversion, which turns an absent or non-numeric value into 0.
 */
#include "Client/Categories/ControlCustom.h"

#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractButton>
#include <QMetaMethod>
#include <QPalette>
#include <QWidget>

namespace ControlCustom {

namespace {

struct ActionMethod
{
    QByteArray name;
    bool takesSender = false;
};

// "onButtonOk:" gives the name "onButtonOk" with takesSender set; text after the first colon is
// dropped.
ActionMethod methodName(const QString& action)
{
    const qsizetype colon = action.indexOf(u':');
    return {action.left(colon < 0 ? action.size() : colon).toLatin1(), colon >= 0};
}

// The index of the method the action calls on the object, and whether it gets the sender; -1 none.
int methodIndex(const QObject* object, const ActionMethod& m, bool* withSender)
{
    if (!object || m.name.isEmpty())
        return -1;
    const QMetaObject* meta = object->metaObject();
    if (m.takesSender) {
        // The lookup compares the whole signature, so a parameter of a derived type such as
        // QWidget* does not match. The method then has to exist without parameters to be found.
        const int index = meta->indexOfMethod(QByteArray(m.name + "(QObject*)").constData());
        if (index >= 0) {
            *withSender = true;
            return index;
        }
    }
    *withSender = false;
    return meta->indexOfMethod(QByteArray(m.name + "()").constData());
}

}  // namespace

QObject* targetForAction(const QString& action, QObject* target, QObject* sender)
{
    const ActionMethod m = methodName(action);
    bool withSender = false;
    // An explicit target that lacks the method ends the search; the sender's ancestors are not
    // tried in its place.
    if (target)
        return methodIndex(target, m, &withSender) >= 0 ? target : nullptr;
    // The search starts at the parent, so the sender itself is not asked. Without a target and a
    // sender the result is null.
    for (QObject* o = sender ? sender->parent() : nullptr; o; o = o->parent())
        if (methodIndex(o, m, &withSender) >= 0)
            return o;
    return nullptr;
}

bool sendAction(const QString& action, QObject* target, QObject* sender)
{
    QObject* receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    bool withSender = false;
    const QMetaMethod method = receiver->metaObject()->method(methodIndex(receiver, methodName(action), &withSender));
    // The direct connection runs the method before sendAction returns, in the caller's thread. The
    // receiver is not touched afterwards, and the answer is whether the invocation succeeded.
    return withSender ? method.invoke(receiver, Qt::DirectConnection, Q_ARG(QObject*, sender))
                      : method.invoke(receiver, Qt::DirectConnection);
}

void setResourceTitle(QAbstractButton* button, const QString& key)
{
    if (button)
        button->setText(StringCustom::newWithResourceKey(key));
}

// A null control counts as not disabled. A control inside a disabled parent reads as disabled too,
// even after setDisabled(control, false).
bool isDisabled(const QWidget* control)
{
    return control && !control->isEnabled();
}

void setDisabled(QWidget* control, bool disabled)
{
    if (control)
        control->setEnabled(!disabled);
}

void setTextColor(QAbstractButton* button, const QColor& color)
{
    // An invalid colour leaves the button's palette as it was.
    if (!button || !color.isValid())
        return;
    QPalette palette = button->palette();
    // Both text roles are set because styles draw push buttons with ButtonText but check boxes and
    // radio buttons with WindowText. Covering the Disabled group means a disabled button keeps
    // this colour instead of turning grey.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ButtonText, color);
        palette.setColor(group, QPalette::WindowText, color);
    }
    button->setPalette(palette);
}

}  // namespace ControlCustom

namespace DictionaryCustom {

namespace {

// A value that is not a number reads as 0.
qint64 number(const QVariant& value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

QVariant objectForIntKey(const IntKeyMap& map, int key)
{
    // An absent key gives an invalid QVariant and is not added to the map.
    return map.value(key);
}

QVariant objectForIntegerKey(const IntKeyMap& map, qint64 key)
{
    return map.value(key);
}

int intForKey(const QVariantMap& map, const QString& key)
{
    // The cast keeps the low 32 bits, so a stored 4294967297 reads as 1 here but whole through
    // integerForKey.
    return static_cast<int>(number(map.value(key)));
}

qint64 integerForKey(const QVariantMap& map, const QString& key)
{
    return number(map.value(key));
}

int intForIntKey(const IntKeyMap& map, int key)
{
    return static_cast<int>(number(map.value(key)));
}

qint64 integerForIntegerKey(const IntKeyMap& map, qint64 key)
{
    return number(map.value(key));
}

void setObjectForIntKey(IntKeyMap& map, const QVariant& object, int key)
{
    // Replaces a value already stored under the key.
    map.insert(key, object);
}

void setObjectForIntegerKey(IntKeyMap& map, const QVariant& object, qint64 key)
{
    map.insert(key, object);
}

void setIntValueForIntKey(IntKeyMap& map, int value, int key)
{
    // The variant holds an int here and a 64-bit integer in setIntegerValueForIntegerKey; the
    // number readers accept either.
    map.insert(key, QVariant(value));
}

void setIntegerValueForIntegerKey(IntKeyMap& map, qint64 value, qint64 key)
{
    map.insert(key, QVariant(value));
}

void setIntValueForKey(QVariantMap& map, int value, const QString& key)
{
    map.insert(key, QVariant(value));
}

void setIntegerValueForKey(QVariantMap& map, qint64 value, const QString& key)
{
    map.insert(key, QVariant(value));
}

}  // namespace DictionaryCustom
