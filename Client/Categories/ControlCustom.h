#pragma once
// Small conveniences for controls and for dictionaries keyed by numbers.
//
// Dictionaries: an object key is a text (QVariantMap); a number key is a 64-bit integer (IntKeyMap),
// so a key made from an int and one made from a long of the same value are the same key and the two
// families of calls may be mixed. A key that is absent reads as 0, like a stored 0.
#include <QColor>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

class QAbstractButton;
class QObject;
class QWidget;

using IntKeyMap = QHash<qint64, QVariant>;

namespace ControlCustom {

// The title becomes the text of the resource key.
void setResourceTitle(QAbstractButton* button, const QString& key);
// The opposite of isEnabled / setEnabled.
bool isDisabled(const QWidget* control);
void setDisabled(QWidget* control, bool disabled);
// The whole title in the given colour.
void setTextColor(QAbstractButton* button, const QColor& color);

// Sends a control's action, named as an operation ("onButtonOk:", "onMessagePreviewReply"), to its
// target: the slot or invokable method of the name before the first ':'. A name with ':' takes the
// sender when the method has a QObject* parameter, else nothing; a name without ':' takes nothing.
// Without a target the action goes to the first of the sender's ancestors (QObject parents) that has
// the method. Answers whether some object took it.
bool sendAction(const QString& action, QObject* target, QObject* sender);
// The object that sendAction would call; null when none has the method.
QObject* targetForAction(const QString& action, QObject* target, QObject* sender);

}  // namespace ControlCustom

namespace DictionaryCustom {

QVariant objectForIntKey(const IntKeyMap& map, int key);
QVariant objectForIntegerKey(const IntKeyMap& map, qint64 key);
int intForKey(const QVariantMap& map, const QString& key);
qint64 integerForKey(const QVariantMap& map, const QString& key);
int intForIntKey(const IntKeyMap& map, int key);
qint64 integerForIntegerKey(const IntKeyMap& map, qint64 key);

void setObjectForIntKey(IntKeyMap& map, const QVariant& object, int key);
void setObjectForIntegerKey(IntKeyMap& map, const QVariant& object, qint64 key);
void setIntValueForIntKey(IntKeyMap& map, int value, int key);
void setIntegerValueForIntegerKey(IntKeyMap& map, qint64 value, qint64 key);
void setIntValueForKey(QVariantMap& map, int value, const QString& key);
void setIntegerValueForKey(QVariantMap& map, qint64 value, const QString& key);

}  // namespace DictionaryCustom
