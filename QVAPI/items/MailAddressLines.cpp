#include "QVAPI/items/MailAddressLines.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QByteArray>

namespace {

constexpr qsizetype kMaxPart = 199;

// White space within and between lines; a CR is what ends a line, so it is not skipped.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

QString decoded(const QByteArray& bytes)
{
    return CreateStringFromDOSLatin(bytes.constData()).value_or(QString());
}

bool closesOnLine(const char* p)
{
    while (*p && *p != '"' && *p != '\r')
        ++p;
    return *p == '"';
}

void appendBounded(QByteArray& part, char c)
{
    if (part.size() < kMaxPart)
        part.append(c);
}

}  // namespace

void GetAddressesFromBuffer(const char* text, CApiAddresses& list)
{
    if (!text)
        return;
    const char* p = text;
    for (;;) {
        while (isBlank(*p))
            ++p;
        if (*p == '\0' || *p == '\r')
            return;

        QByteArray name;
        if (*p == '"') {
            ++p;
            // A closed name may hold brackets ("Dora <Dee>" <d@x>); only an unclosed one ends at "<".
            const bool closed = closesOnLine(p);
            while (*p && *p != '"' && (closed || *p != '<') && *p != '\r')
                appendBounded(name, *p++);
            if (*p == '\0')
                return;
            if (*p == '\r') {
                ++p;  // the line has no address
                continue;
            }
            ++p;  // behind the closing quote or the "<"
        }

        while (isBlank(*p))
            ++p;
        if (*p == '<')
            ++p;
        QByteArray address;
        while (*p && *p != '>' && *p != '\r') {
            if (*p == '<')
                address.clear();
            else
                appendBounded(address, *p);
            ++p;
        }
        list.addByMailAddress(decoded(address), decoded(name));

        while (*p && *p != '\r')
            ++p;
        if (*p == '\0')
            return;
        ++p;
    }
}
