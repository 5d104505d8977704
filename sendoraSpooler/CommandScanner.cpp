/*
 * Collects the commands printed in a document's text, each with its page index and rectangle.
 * findCommands visits the pages in order and scanPage appends to the one shared list, which gives
 * the order of the result. Each page is scanned alone, so a command never runs on to the next
 * page.
 */
#include "sendoraSpooler/CommandScanner.h"

#include "Platform/BottomLeft.h"

namespace sendora {

namespace {

const QString kMarker = QStringLiteral("@@");

void scanPage(const PageText& page, int32_t index, QList<PrintCommand>& out)
{
    const QString& text = page.text;
    // The search resumes just behind the opening marker, so a closing marker can also open the
    // next command: "@@A@@B" yields "A" and "B".
    for (qsizetype at = text.indexOf(kMarker); at >= 0; at = text.indexOf(kMarker, at + kMarker.size())) {
        QString line = text.mid(at, kMarker.size() + kMaxCommandText);
        for (const QChar end : {QChar(u'\n'), QChar(u'\r')}) {
            const qsizetype cut = line.indexOf(end);
            if (cut >= 0)
                line.truncate(cut);
        }
        const qsizetype next = line.indexOf(kMarker, kMarker.size());
        const QString command = line.mid(kMarker.size(), next < 0 ? -1 : next - kMarker.size());
        if (command.isEmpty())
            continue;
        // "@@AB@@" covers 2 + 2 + 2 = 6 units; without a closing marker it would be 4.
        const qsizetype covered = kMarker.size() + command.size() + (next < 0 ? 0 : kMarker.size());
        QRectF bounds;
        for (qsizetype i = at; i < at + covered && i < page.boxes.size(); ++i)
            if (!page.boxes[i].isNull())
                bounds = bounds.isNull() ? page.boxes[i] : bounds.united(page.boxes[i]);
        // A text without glyph boxes has no known place.
        const QRectF rect = bounds.isNull() ? QRectF(-1, -1, -1, -1) : BottomLeft::fromTopLeft(bounds, page.size.height());
        out.append(PrintCommand(command, rect, index));
    }
}

}  // namespace

QList<PrintCommand> findCommands(const QList<PageText>& pages)
{
    QList<PrintCommand> commands;
    for (qsizetype i = 0; i < pages.size(); ++i)
        scanPage(pages[i], int32_t(i), commands);
    return commands;
}

}  // namespace sendora
