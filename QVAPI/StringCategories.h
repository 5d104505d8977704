#pragma once
// Additions to the string classes used everywhere: texts by resource key, path pieces of mixed
// "/" and "\" paths, trimming and comparing by length, Base64 decoding.
#include <QString>

namespace StringCustom {

// The key's text from the table "Resource"; the key itself when the table has no text or an empty
// text for it; the empty text for an empty key.
QString newWithResourceKey(const QString& key);
// newWithResourceKey with the key made from the number ("%lu").
QString newWithResourceID(unsigned long id);
// Sets `target` to newWithResourceKey(key).
void loadWithResourceKey(QString& target, const QString& key);
void loadWithResourceID(QString& target, unsigned long id);

}  // namespace StringCustom
