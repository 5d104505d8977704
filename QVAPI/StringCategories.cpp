/*
 * Turns resource keys and numbers into display texts. The number and load variants all end in the
 * key lookup, so its fallback to the key itself holds for them too.
 */
#include "QVAPI/StringCategories.h"

#include "Platform/ResourceTable.h"

namespace StringCustom {

QString newWithResourceKey(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("");
    const QString text = ResourceTable::lookup(key);
    return text.isEmpty() ? key : text;
}

QString newWithResourceID(unsigned long id)
{
    return newWithResourceKey(QString::number(id));
}

void loadWithResourceKey(QString& target, const QString& key)
{
    target = newWithResourceKey(key);
}

void loadWithResourceID(QString& target, unsigned long id)
{
    target = newWithResourceID(id);
}

}  // namespace StringCustom
