/*
 * Decodes the bytes of a path in several code pages, keeps each distinct non-empty text, and lets
 * the file system choose between them: clientLocalPath returns the first reading whose file
 * exists, or else the first one the store could map at all.
 */
#include "DevServer/ClientPaths.h"

#include "DevServer/Store.h"
#include "Platform/CodePages.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFileInfo>
#include <QStringDecoder>

QStringList clientPathReadings(QByteArrayView bytes)
{
    QStringList readings;
    const auto add = [&readings](const QString& text) {
        if (!text.isEmpty() && !readings.contains(text))
            readings.append(text);
    };
    const QByteArray text = bytes.toByteArray();  // terminated for the C-string reader
    if (const auto server = CreateStringFromDOSLatin(text.constData()))
        add(*server);
    add(CodePages::decode(CodePages::CodePage::MacOSRoman, bytes));
    add(CodePages::decode(CodePages::CodePage::WindowsLatin1, bytes));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString fromUtf8 = utf8.decode(bytes);
    // The error state is known only after decoding; bytes that are no valid UTF-8 would give
    // replacement characters, so that reading is dropped.
    if (!utf8.hasError())
        add(fromUtf8);
    return readings;
}

QStringList clientPathReadings(QByteArrayView bytes, CodePages::CodePage callPage)
{
    const QByteArray text = bytes.toByteArray();  // terminated for the C-string reader
    const QString own = callPage == CodePages::CodePage::DOSLatin1
                            ? CreateStringFromDOSLatin(text.constData()).value_or(QString())
                            : CodePages::decode(callPage, bytes);
    QStringList readings;
    if (!own.isEmpty())
        readings.append(own);
    readings << clientPathReadings(bytes);
    // The general list may hold the call's own reading again; removeDuplicates keeps the first
    // occurrence, so that reading stays in front.
    readings.removeDuplicates();
    return readings;
}

std::optional<QString> clientLocalPath(const DevStore& store, QByteArrayView bytes, const QString& base)
{
    std::optional<QString> first;
    for (const QString& reading : clientPathReadings(bytes)) {
        const auto local = store.localPath(reading, base);
        if (!local)
            continue;
        if (QFileInfo::exists(*local))
            return local;
        if (!first)
            first = local;
    }
    return first;
}
