// A print template filled from a mail whose subject and plain body are the input: the template is
// the input's part before its first zero byte, the values the rest. Filling must end, and no value
// may bring markup of its own onto the page.
#include "FuzzSession.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t split = zero ? size_t(zero - data) : size;
    QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(split));
    const QString value = split < size ? QString::fromUtf8(reinterpret_cast<const char*>(data + split + 1), qsizetype(size - split - 1))
                                       : QString();
    auto mail = std::make_shared<CApiMailItem>(nullptr, nullptr);
    mail->setSubject(value);
    mail->copyBodyText()->setPlainText(value);
    CPrint print;
    print.doParse(mail, html);
    for (const QString& safe : {PrintTemplate::escapeHtml(value), PrintTemplate::plainBodyToHtml(value)})
        if (safe.count(QLatin1Char('<')) != safe.count(QStringLiteral("<br>")))
            std::abort();
    return 0;
}
