// Finding "@@" commands in printed text. The input is the text (UTF-8; a form feed starts the next
// page), every character given a box on its line and blanks none, as the PDF text gives them. Every
// command must be a non-empty piece of one line without a marker, at most 200 units long, on a page
// that exists, and its archive must read back as the same command.
#include "FuzzSession.h"
#include "Platform/KeyedArchive.h"
#include "sendoraSpooler/CommandScanner.h"
#include "sendoraSpooler/FaxPages.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<sendora::PageText> pages;
    for (const QString& pageText : text.split(u'\f')) {
        sendora::PageText page;
        page.size = QSizeF(612, 792);
        page.text = pageText;
        int line = 0, column = 0;
        for (const QChar c : pageText) {
            page.boxes += (c == u' ' || c == u'\n') ? QRectF() : QRectF(column * 5.0, line * 12.0, 5, 10);
            ++column;
            if (c == u'\n') {
                ++line;
                column = 0;
            }
        }
        pages += page;
    }
    for (PrintCommand command : sendora::findCommands(pages)) {
        const QString& s = command.cmdStr();
        if (s.isEmpty() || s.size() > sendora::kMaxCommandText || s.contains(u'\n') || s.contains(u'\r')
            || s.contains(QStringLiteral("@@")) || command.cmdPage() < 0 || command.cmdPage() >= pages.size())
            std::abort();
        if (!pages[command.cmdPage()].text.contains(QStringLiteral("@@") + s))
            std::abort();
        command.copyCompleteCmd();
        command.getCmdType();
        sendora::commandArea(command.cmdPosRect(), pages[command.cmdPage()].size);
        command.setCmdStr(PropertyList::carriableText(s));
        const std::optional<PrintCommand> back = PrintCommand::unarchive(command.archivedData());
        if (!back || back->cmdStr() != command.cmdStr() || back->cmdPage() != command.cmdPage()
            || back->cmdType() != command.cmdType())
            std::abort();
    }
    return 0;
}
