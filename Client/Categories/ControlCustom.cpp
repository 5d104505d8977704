#include "Client/Categories/ControlCustom.h"

#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractButton>
#include <QPalette>
#include <QWidget>

namespace ControlCustom {

void setResourceTitle(QAbstractButton* button, const QString& key)
{
    if (button)
        button->setText(StringCustom::newWithResourceKey(key));
}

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
    if (!button || !color.isValid())
        return;
    QPalette palette = button->palette();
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
    return map.value(key);
}

QVariant objectForIntegerKey(const IntKeyMap& map, qint64 key)
{
    return map.value(key);
}

int intForKey(const QVariantMap& map, const QString& key)
{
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
    map.insert(key, object);
}

void setObjectForIntegerKey(IntKeyMap& map, const QVariant& object, qint64 key)
{
    map.insert(key, object);
}

void setIntValueForIntKey(IntKeyMap& map, int value, int key)
{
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
