/*
 * Tells e-mail addresses from telephone numbers by simple counts and positions, without checking
 * the full address syntax.
 */
#include "QVAPI/ItemHelpers.h"

#include "QVAPI/ApiAddress.h"

bool QVIsMailAddress(const QString& text)
{
    if (text.isEmpty())
        return true;
    int digits = 0, letters = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            ++digits;
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            ++letters;
    }
    // Mostly digits suggests a telephone number, so "030 1234" needs the stricter test and fails
    // it, while "Smith" passes at once; a tie passes too.
    return letters < digits ? IsMailAddressEx(text) : true;
}

bool IsMailAddressEx(const QString& text)
{
    if (text.isEmpty())
        return true;
    const qsizetype at = text.indexOf(u'@');
    if (at < 0)
        return false;
    const qsizetype dot = text.indexOf(u'.', at + 1);
    return dot >= 0 && text.size() - (dot + 1) >= 2;
}

bool IsEMailAddress(const CApiAddress* address)
{
    if (!address)
        return false;
    const int32_t type = address->getPreferredType();
    return type == PREFTYPE_EMAIL || type == PREFTYPE_SECOND_EMAIL;
}
