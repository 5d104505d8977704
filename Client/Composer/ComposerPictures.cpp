/*
 * Finds the img tags of an HTML text by scanning it and rewrites chosen ones, copying the text
 * between them unchanged. FindHtmlImages gives the offsets and decoded source of each picture, and
 * the rewriting functions build their output from these offsets, so the list and the text must
 * belong together. Emoticon pictures become text, collected pictures get the sources their host
 * assigns, and pictures from files get numbered addresses for printing, which PrintedPictureIndex
 * turns back into a place in the source list.
 */
#include "Client/Composer/ComposerPictures.h"

#include "Client/ClientContentViews/ContentImageParser.h"
#include "Client/ClientContentViews/URLSchemes.h"

#include <algorithm>
#include <QMap>

namespace {

// The blanks that HTML itself counts as white space; QChar::isSpace would also take a no-break
// space and end an unquoted value there.
bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

QString decodeEntities(const QString& value)
{
    if (!value.contains(u'&'))
        return value;
    static const QMap<QString, QChar> named = {
        {QStringLiteral("amp"), u'&'}, {QStringLiteral("quot"), u'"'}, {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},  {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), QChar(0xA0)},
    };
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype semi = value.at(i) == u'&' ? value.indexOf(u';', i + 1) : -1;
        // An ampersand with no semicolon within the next ten characters is plain text, as in an
        // address with query parameters.
        if (semi < 0 || semi - i > 10) {
            out += value.at(i);
            continue;
        }
        const QString name = value.mid(i + 1, semi - i - 1);
        if (named.contains(name)) {
            out += named.value(name);
            // The loop's own increment then steps past the semicolon. Decoded characters are not
            // read again, so an ampersand that came from a reference cannot start a second one.
            i = semi;
            continue;
        }
        if (name.startsWith(u'#')) {
            bool ok = false;
            // "#x41" is read as hexadecimal and "#65" as decimal; both give "A".
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                          : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and numbers above the Unicode range are no characters; such a
            // reference stays as written.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = char32_t(code);
                // A code above 0xFFFF needs two UTF-16 units, which a single QChar could not hold.
                out += QString::fromUcs4(&c, 1);
                i = semi;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

// The end of the tag that starts at `at` (one past its ">"), and its "src" value; -1 when the tag
// does not end.
qsizetype scanTag(const QString& html, qsizetype at, std::optional<QString>& src)
{
    qsizetype i = at + 4;  // after "<img"
    const qsizetype n = html.size();
    // Each round reads one attribute and moves on in any case: a name is empty just when it starts
    // at an equals sign, and the value branch steps over that sign.
    while (i < n) {
        while (i < n && (isSpace(html.at(i)) || html.at(i) == u'/'))
            ++i;
        if (i >= n)
            return -1;
        if (html.at(i) == u'>')
            return i + 1;
        const qsizetype nameStart = i;
        while (i < n && !isSpace(html.at(i)) && html.at(i) != u'=' && html.at(i) != u'>' && html.at(i) != u'/')
            ++i;
        const QString name = html.mid(nameStart, i - nameStart);
        while (i < n && isSpace(html.at(i)))
            ++i;
        QString value;
        if (i < n && html.at(i) == u'=') {
            ++i;
            while (i < n && isSpace(html.at(i)))
                ++i;
            if (i < n && (html.at(i) == u'"' || html.at(i) == u'\'')) {
                const QChar quote = html.at(i);
                // Looks for the matching quote alone, so a closing bracket inside a quoted value
                // does not end the tag.
                const qsizetype close = html.indexOf(quote, i + 1);
                if (close < 0)
                    return -1;
                value = html.mid(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                // An unquoted value may contain slashes, as paths do; a blank or the closing
                // bracket ends it.
                while (i < n && !isSpace(html.at(i)) && html.at(i) != u'>')
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        // The first src attribute counts and later ones are ignored, as in a browser.
        if (!src && name.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0)
            src = decodeEntities(value);
    }
    return -1;
}

}  // namespace

QList<HtmlImageTag> FindHtmlImages(const QString& html)
{
    QList<HtmlImageTag> images;
    qsizetype i = 0;
    while ((i = html.indexOf(u'<', i)) >= 0) {
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
            // A comment that never closes swallows the rest, so no picture can follow.
            if (close < 0)
                break;
            i = close + 3;
            continue;
        }
        // The character after the name is checked too, so a longer tag name that begins with img
        // does not match.
        const bool img = html.mid(i + 1, 3).compare(QLatin1String("img"), Qt::CaseInsensitive) == 0
                         && (i + 4 >= html.size() || isSpace(html.at(i + 4)) || html.at(i + 4) == u'>' || html.at(i + 4) == u'/');
        if (!img) {
            // Another tag is passed over whole, so that markup quoted in its attributes is no tag.
            const bool tag = i + 1 < html.size() && (html.at(i + 1).isLetter() || html.at(i + 1) == u'/');
            qsizetype j = i + 1;
            QChar quote;
            while (tag && j < html.size()) {
                const QChar c = html.at(j);
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
                ++j;
            }
            // A tag that never ends (or whose quote never closes) holds the rest of the text, as it
            // does for a browser: nothing after it is a picture.
            if (tag && j >= html.size())
                break;
            // A lone bracket, as in "1 < 2", is text: the scan goes on right behind it.
            i = tag ? j + 1 : i + 1;
            continue;
        }
        std::optional<QString> src;
        const qsizetype end = scanTag(html, i, src);
        if (end < 0)
            break;
        // A picture without a source is listed with an empty one, so list positions match the
        // order of the tags.
        images.append({i, end, src.value_or(QString())});
        i = end;
    }
    return images;
}

QString EscapeHtmlText(const QString& text)
{
    QString out = text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone; replacing it as well lets the result stand inside
    // single quotes too.
    out.replace(u'\'', QLatin1String("&#39;"));
    return out;
}

QString ReplaceEmoticonImages(const QString& html, const std::function<std::optional<QString>(const QString&)>& emoticon)
{
    QString out;
    qsizetype from = 0;
    for (const HtmlImageTag& tag : FindHtmlImages(html)) {
        // A source that does not decode is tested as written.
        const QString source = PercentDecodedUtf8(tag.source).value_or(tag.source);
        if (!source.startsWith(QLatin1String("res"), Qt::CaseInsensitive))
            continue;
        const std::optional<QString> text = emoticon ? emoticon(source) : std::nullopt;
        if (!text)
            continue;
        // Copies the text since the last replaced tag. A skipped tag does not move the start, so
        // it is copied along with its surroundings.
        out += QStringView(html).mid(from, tag.start - from);
        out += EscapeHtmlText(*text);
        from = tag.end;
    }
    // A replaced tag ends beyond 0, so 0 means that nothing was replaced.
    if (from == 0)
        return html;
    out += QStringView(html).mid(from);
    return out;
}

namespace {

// Records the collector's rewrites by element number and passes everything else on.
class RewritingHost final : public IContentImageHost
{
public:
    // Holds a reference, so the inner host must outlive this object.
    explicit RewritingHost(IContentImageHost& inner) : m_Inner(inner) {}
    std::optional<Existing> attachmentForContentId(const QString& cid) override { return m_Inner.attachmentForContentId(cid); }
    std::optional<Existing> firstAttachmentEntry(const QString& path) override { return m_Inner.firstAttachmentEntry(path); }
    std::optional<int64_t> fileSize(const QString& path) override { return m_Inner.fileSize(path); }
    QString newContentId() override { return m_Inner.newContentId(); }
    QString savePastedImage(const QByteArray& bytes) override { return m_Inner.savePastedImage(bytes); }
    // Not passed to the inner host: the rewrites are gathered here and applied in one go, while
    // the offsets of the tags still fit the text. A second source for the same element replaces
    // the first.
    void setElementSource(int element, const QString& cid) override { sources.insert(element, cid); }
    void keepAttachment(const QString& cid) override { m_Inner.keepAttachment(cid); }
    bool addAttachment(const QString& path, const QString& cid, const QString& name) override
    {
        return m_Inner.addAttachment(path, cid, name);
    }
    QMap<int, QString> sources;

private:
    IContentImageHost& m_Inner;
};

// The tag with its source attribute(s) replaced by one pointing at `source`, or with none for an
// empty one.
QString retargeted(const QString& tag, const QString& source)
{
    // The new source goes first, then the kept attributes: alt="x" src="a.png" with the source
    // b.png becomes src="b.png" alt="x".
    QString out = source.isEmpty() ? QStringLiteral("<img") : QStringLiteral("<img src=\"") + EscapeHtmlText(source) + u'"';
    // Keep every other attribute as written; drop the old sources, the other sizes' ones included.
    qsizetype i = 4;
    const qsizetype n = tag.size();
    while (i < n) {
        const qsizetype attrStart = i;
        while (i < n && (isSpace(tag.at(i)) || tag.at(i) == u'/'))
            ++i;
        // Stops at the closing bracket and drops a slash before it; the return adds the bracket
        // again.
        if (i >= n || tag.at(i) == u'>')
            break;
        const qsizetype nameStart = i;
        while (i < n && !isSpace(tag.at(i)) && tag.at(i) != u'=' && tag.at(i) != u'>' && tag.at(i) != u'/')
            ++i;
        const QStringView name = QStringView(tag).mid(nameStart, i - nameStart);
        // Browsers may choose a picture from srcset over src, so a srcset left in place could
        // still show the old one.
        const bool isSrc = name.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0
                           || name.compare(QLatin1String("srcset"), Qt::CaseInsensitive) == 0;
        while (i < n && isSpace(tag.at(i)))
            ++i;
        if (i < n && tag.at(i) == u'=') {
            ++i;
            while (i < n && isSpace(tag.at(i)))
                ++i;
            if (i < n && (tag.at(i) == u'"' || tag.at(i) == u'\'')) {
                const qsizetype close = tag.indexOf(tag.at(i), i + 1);
                i = close < 0 ? n : close + 1;
            } else {
                while (i < n && !isSpace(tag.at(i)) && tag.at(i) != u'>')
                    ++i;
            }
        }
        // An attribute whose name holds a quote, a bracket or a control character is dropped: written
        // after the new source it could pair its quotes differently and turn text into tags.
        const bool wellFormed = std::none_of(name.begin(), name.end(), [](QChar c) {
            return c == u'"' || c == u'\'' || c == u'<' || c.unicode() < 0x20;
        });
        // Copies name, equals sign and value with its quotes exactly as written, without decoding,
        // so nothing needs escaping again.
        if (!isSrc && wellFormed)
            out += u' ' + tag.mid(nameStart, i - nameStart);
        (void)attrStart;
    }
    return out + u'>';
}

// The markup with the tags of `retarget` (by place) pointing at their new sources.
QString retargetedImages(const QString& html, const QList<HtmlImageTag>& images, const QMap<int, QString>& retarget)
{
    if (retarget.isEmpty())
        return html;
    QString out;
    // Moves forward only, which relies on the images being in text order, as FindHtmlImages
    // returns them.
    qsizetype from = 0;
    for (int i = 0; i < images.size(); ++i) {
        const auto it = retarget.constFind(i);
        // A missing entry leaves the tag untouched, unlike an entry with an empty source, which
        // removes its source.
        if (it == retarget.cend())
            continue;
        const HtmlImageTag& tag = images[i];
        out += QStringView(html).mid(from, tag.start - from);
        out += retargeted(html.mid(tag.start, tag.end - tag.start), *it);
        from = tag.end;
    }
    out += QStringView(html).mid(from);
    return out;
}

}  // namespace

bool CollectHtmlPictures(QString& html, IContentImageHost& host, const InsertedPictures& inserted)
{
    // The offsets belong to html as it is now, so html is not replaced until the parser has
    // finished.
    const QList<HtmlImageTag> images = FindHtmlImages(html);
    RewritingHost rewriting(host);
    CContentImageParser parser(rewriting, inserted);
    // The position in the list serves as element number and comes back through setElementSource as
    // the key for the rewrite.
    for (int i = 0; i < images.size(); ++i)
        parser.add(i, images[i].source);
    const bool added = parser.finalizeParsing();
    html = retargetedImages(html, images, rewriting.sources);
    return added;
}

QString PrintablePictures(const QString& html, const InsertedPictures& inserted, QStringList& sources)
{
    const QList<HtmlImageTag> images = FindHtmlImages(html);
    QMap<int, QString> retarget;
    for (int i = 0; i < images.size(); ++i) {
        switch (ClassifyImageSource(images[i].source, inserted).kind) {
        case ImageSourceKind::ContentId:
        case ImageSourceKind::Program:
        case ImageSourceKind::Pasted:
            break;
        case ImageSourceKind::File:
            // Numbered before the append, so the number is the index the source is about to get:
            // with an empty list, two file pictures get 0 and 1.
            retarget.insert(i, QLatin1StringView(kPrintedPicturePrefix) + QString::number(sources.size()));
            sources.append(images[i].source);
            break;
        case ImageSourceKind::Dropped:
            // The empty source makes retargeted write the tag without one.
            retarget.insert(i, QString());
            break;
        }
    }
    return retargetedImages(html, images, retarget);
}

std::optional<qsizetype> PrintedPictureIndex(const QString& url, const QStringList& sources)
{
    if (!url.startsWith(QLatin1StringView(kPrintedPicturePrefix)))
        return std::nullopt;
    bool ok = false;
    // sizeof counts the terminating zero of the prefix, hence the minus one; what is left has to
    // be a number as a whole.
    const qsizetype n = QStringView(url).mid(qsizetype(sizeof(kPrintedPicturePrefix) - 1)).toLongLong(&ok);
    // With two sources 0 and 1 are valid and 2 gives no index, so the result can be used on the
    // list directly.
    if (!ok || n < 0 || n >= sources.size())
        return std::nullopt;
    return n;
}
