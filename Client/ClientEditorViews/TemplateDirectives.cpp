/*
 * Finds the directives of a template and fills in the tags of the screenshot template, each in one
 * forward pass. The directive scan only reads the text and reports positions, while the tag pass
 * builds a second string and puts it in place of the text at the end. Both passes move forward on
 * every turn, whatever the text holds. The two share no state.
 */
#include "Client/ClientEditorViews/TemplateDirectives.h"

#include <QUrl>

namespace {

struct DirectiveWord
{
    QLatin1String word;
    TemplateDirective::Kind kind;
};
// Tried in this order; a word counts only where the text holds all of it.
const DirectiveWord kDirectiveWords[] = {
    {QLatin1String("<cursor"), TemplateDirective::Cursor},
    {QLatin1String("<!cursor"), TemplateDirective::Cursor},
    {QLatin1String("<!margins"), TemplateDirective::Margins},
    {QLatin1String("<!sendservice"), TemplateDirective::SendService},
    {QLatin1String("<!subject"), TemplateDirective::Subject},
    {QLatin1String("<!focus"), TemplateDirective::Focus},
};

// The first word of a directive's value: up to the first blank; none for a quoted value.
QString firstWord(QStringView value)
{
    // An empty or quoted value gives an empty id, and so does a value that starts with a blank.
    if (value.isEmpty() || value.front() == u'"')
        return QString();
    const qsizetype blank = value.indexOf(u' ');
    return (blank < 0 ? value : value.left(blank)).toString();
}

}  // namespace

QList<TemplateDirective> ScanTemplateDirectives(const QString& text)
{
    QList<TemplateDirective> found;
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lt = text.indexOf(u'<', pos);
        if (lt < 0)
            break;
        const DirectiveWord* match = nullptr;
        // No word in the table is the beginning of another, so at most one can match at a given
        // "<".
        for (const DirectiveWord& w : kDirectiveWords)
            if (all.mid(lt).startsWith(w.word, Qt::CaseInsensitive)) {
                match = &w;
                break;
            }
        if (!match) {
            pos = lt + 1;
            continue;
        }
        TemplateDirective d;
        d.kind = match->kind;
        d.at = lt;
        // For the other kinds the position is enough: no closing ">" is looked for, so an unclosed
        // one is reported too.
        if (match->kind != TemplateDirective::Cursor) {
            found.append(d);
            pos = lt + 1;
            continue;
        }
        // The value begins one character after the word and ends before the next ">".
        const qsizetype valueStart = lt + match->word.size() + 1;
        // For "<!CURSOR TABLEDIV>" at 0 the word has 8 characters, the value starts at 9, the ">"
        // is at 17, and the id is the 8 characters between.
        const qsizetype gt = valueStart <= text.size() ? text.indexOf(u'>', valueStart) : -1;
        if (gt < 0)
            break;
        d.cursorId = firstWord(all.mid(valueStart, gt - valueStart));
        found.append(d);
        // The scan goes on inside the value, so a directive nested there is found as well.
        pos = valueStart;
    }
    return found;
}

std::optional<QSize> ScreenshotDisplaySize(const QSize& picture)
{
    constexpr int kWidth = 900;
    if (picture.width() <= kWidth)
        return std::nullopt;
    // The product is formed in 64 bits so that a tall picture cannot overflow an int. A picture of
    // 1000 by 333 gives 299.7, cut to 299.
    return QSize(kWidth, int(qint64(picture.height()) * kWidth / picture.width()));
}

bool parseScreenshotTemplate(QString& text, const ScreenshotTagValues& values)
{
    const QStringView in(text);
    QString out;
    out.reserve(text.size());
    bool screenshot = false;
    // Gives the number of characters to skip and the text to put there, or nothing when the "#" is
    // ordinary text. Each number is the length of its tag, such as 9 for "##!DATE##".
    const auto replaced = [&](QStringView at) -> std::optional<std::pair<qsizetype, QString>> {
        const auto is = [&](const char* tag) { return at.startsWith(QLatin1String(tag), Qt::CaseInsensitive); };
        if (is("##!DATE##"))
            return std::pair{qsizetype(9), values.date.toHtmlEscaped()};
        if (is("##!TIME##"))
            return std::pair{qsizetype(9), values.time.toHtmlEscaped()};
        if (is("##!USERNAME##"))
            return std::pair{qsizetype(13), values.userName.toHtmlEscaped()};
        if (is("##!SCREENSHOT##")) {
            screenshot = true;
            const QString url = QString::fromLatin1(QUrl::fromLocalFile(values.screenshotPath).toEncoded());
            return std::pair{qsizetype(15), url.toHtmlEscaped()};
        }
        if (is("##!DIMENSION##")) {
            const std::optional<QSize> size =
                values.screenshotSize ? ScreenshotDisplaySize(*values.screenshotSize) : std::nullopt;
            return std::pair{qsizetype(14), size ? QStringLiteral("width=%1 height=%2").arg(size->width()).arg(size->height())
                                                 : QString()};
        }
        // Has to come after the known tags, which begin with "##" too. In "##!FOO##" the closing
        // marker is at 6, so 8 characters are dropped.
        if (is("##")) {
            const qsizetype close = at.indexOf(QLatin1String("##"), 2);
            return std::pair{close < 0 ? at.size() : close + 2, QString()};
        }
        return std::nullopt;
    };
    // Values go straight to the output and are not scanned again, so a user name containing "##"
    // stays as it is.
    for (qsizetype i = 0; i < in.size();) {
        if (in[i] == u'#') {
            if (const auto r = replaced(in.mid(i))) {
                out += r->second;
                i += r->first;
                continue;
            }
        }
        out.append(in[i]);
        ++i;
    }
    text = out;
    return screenshot;
}
