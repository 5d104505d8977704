// The words of a received HTML body too long for the web view: any text gives words no longer than
// the text, and a text without markup keeps every word.
#include "Client/ClientContentViews/HtmlWords.h"
#include "FuzzSession.h"

#include <QString>

#include <cstdlib>

namespace {

// The text without the blanks an HTML text separates words with.
QString withoutBlanks(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f')
            out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString words = HtmlWords::words(html);
    if (words.size() > html.size())
        std::abort();  // words never outgrow the text they come from
    if (!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('&')) &&
        withoutBlanks(words) != withoutBlanks(html))
        std::abort();  // a text without markup keeps its words
    return 0;
}
