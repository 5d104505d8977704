/*
 * Works out which pictures of a message have to travel with it as attachments and under which
 * names and content ids. add() classifies an element's source, saves pasted data through the host,
 * and settles name clashes in m_Items; finalizeParsing() then attaches what was collected and
 * points the elements at the content ids. Call add() for the elements first and finalizeParsing()
 * once at the end, since it leaves m_Items filled and a second run would add the new pictures
 * again. Local files are taken only when the inserted pictures vouch for them.
 */
#include "Client/ClientContentViews/ContentImageParser.h"

#include "Client/ClientContentViews/URLSchemes.h"
#include "QVAPI/foundation/StringCategories.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr unsigned kMaxImageName = 90;

bool startsWith(const QString& text, QLatin1StringView prefix, Qt::CaseSensitivity cs)
{
    return text.startsWith(prefix, cs);
}

}  // namespace

// Two spellings are understood. The one with a slash after the colon also has its slashes turned
// round, so "qvise-0tx:/$*$a/b.$01" gives "a\b.$01"; the other is returned as it stands. An empty
// path or one with a question mark is refused.
std::optional<QString> ImageServerPath(const QString& source)
{
    QString path;
    if (startsWith(source, QLatin1StringView("qvise-0tx:$*$"), Qt::CaseInsensitive))
        path = source.mid(13);
    else if (startsWith(source, QLatin1StringView("qvise-0tx:/$*$"), Qt::CaseInsensitive))
        path = source.mid(14).replace(QLatin1Char('/'), QLatin1Char('\\'));
    else
        return std::nullopt;
    if (path.isEmpty() || path.contains(QLatin1Char('?')))
        return std::nullopt;
    return path;
}

// Both arguments are compared with backslashes and without regard to case. For the stem
// "vol\msg12" the path "vol/msg12.$0A" matches, as 0A is 10; "vol/msg12.$00" does not, as the
// number must be above 0. The 3 extra characters are ".$" and at least one digit.
bool IsAttachmentFileOf(const QString& path, const QString& itemStem)
{
    const auto backslashed = [](QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('\\')); };
    const QString p = backslashed(path);
    const QString stem = backslashed(itemStem);
    if (stem.isEmpty() || p.size() < stem.size() + 3 || !p.startsWith(stem, Qt::CaseInsensitive)
        || p.mid(stem.size(), 2) != QLatin1StringView(".$"))
        return false;
    // Only the numbered side files are attachments: not the list, the body or the properties.
    const QStringView number = QStringView(p).mid(stem.size() + 2);
    // The digit test comes first because toInt would also accept a sign. A number too large for an
    // int converts to 0 and is refused as well.
    return std::all_of(number.begin(), number.end(), [](QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.unicode()); })
           && number.toInt(nullptr, 16) > 0;
}

ImageSource ClassifyImageSource(const QString& source, const InsertedPictures& inserted)
{
    if (startsWith(source, QLatin1StringView("cid:"), Qt::CaseSensitive))
        return {ImageSourceKind::ContentId, {}};
    if (startsWith(source, QLatin1StringView("res:"), Qt::CaseInsensitive))
        return {ImageSourceKind::Program, {}};
    // The editor's engine hands a pasted picture over as a data address.
    // A drawing ("svg") can name other files, which drawing it would read.
    if (startsWith(source, QLatin1StringView("data:image/"), Qt::CaseInsensitive)
        && !startsWith(source, QLatin1StringView("data:image/svg"), Qt::CaseInsensitive))
        return {ImageSourceKind::Pasted, {}};
    if (SchemeOf(source) == UrlScheme::QvFile) {
        const std::optional<QString> path = QvFilePath(source);
        // The path has to be among the inserted local files; a well-formed address alone is not
        // enough.
        if (path && inserted.localFiles.contains(*path))
            return {ImageSourceKind::File, *path};
        return {};
    }
    if (const std::optional<QString> path = ImageServerPath(source))
        for (const QString& stem : inserted.itemStems)
            if (IsAttachmentFileOf(*path, stem))
                return {ImageSourceKind::File, *path};
    // A path or address that received HTML could have named: never read, never sent.
    return {};
}

std::optional<QByteArray> PastedImageBytes(const QString& source)
{
    if (!startsWith(source, QLatin1StringView("data:image/"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // Skips "data:" and stops before the comma: "data:image/png;base64,iVBO" leaves
    // "image/png;base64".
    const QStringView meta = QStringView(source).mid(5, comma - 5);
    const QStringView payload = QStringView(source).mid(comma + 1);
    // Checked before toLatin1(), which would replace characters outside Latin-1 and so alter the
    // data unnoticed.
    for (const QChar c : payload)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const QByteArray text = payload.toLatin1();
    QByteArray bytes;
    if (meta.endsWith(QLatin1StringView(";base64"), Qt::CaseInsensitive)) {
        // One invalid character refuses the whole picture rather than yielding a damaged one.
        QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        bytes = std::move(decoded.decoded);
    } else {
        bytes = QByteArray::fromPercentEncoding(text);
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QString ImageNameFromPath(const QString& path)
{
    QString name;
    StringCustom::shortenFileName(StringCustom::justFileName(path), &name, kMaxImageName);
    return name;
}

bool IsFirstAttachmentPath(const QString& path)
{
    return path.size() >= 2 && (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))) &&
           path.contains(QLatin1StringView(".$01"));
}

QString DistinctContentId(const QString& cid, const std::function<bool(const QString&)>& taken)
{
    if (!taken(cid))
        return cid;
    // "cid:NNNN-...": the first number is the time's ten-thousandths of a second; stepping it on keeps
    // the id's form, and a message holds far fewer pictures than it has values.
    const bool numbered = cid.size() > 9 && cid.at(8) == u'-'
                          && std::all_of(cid.begin() + 4, cid.begin() + 8, [](QChar c) { return c.isDigit() && c.unicode() < 0x80; });
    // Steps the four digits on and wraps around, so "cid:9999-x" is followed by "cid:0000-x".
    // Padding to four digits keeps the dash at index 8.
    if (numbered) {
        const int first = QStringView(cid).mid(4, 4).toInt();
        for (int step = 1; step < 10000; ++step) {
            const QString candidate = cid.left(4) + QStringLiteral("%1").arg((first + step) % 10000, 4, 10, QLatin1Char('0'))
                                      + cid.mid(8);
            if (!taken(candidate))
                return candidate;
        }
    }
    // Reached for ids of another form, or when all the other numbers are taken; it appends "-1",
    // "-2" and so on.
    for (qint64 n = 1;; ++n) {
        const QString candidate = cid + QLatin1Char('-') + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

QString UniqueImageName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    // The base ends at the first dot or opening bracket, so a name that was already numbered is
    // not numbered twice: "pic.png" becomes "pic(0).png", and if that clashes in turn,
    // "pic(1).png".
    qsizetype end = name.size();
    for (const QLatin1Char stop : {QLatin1Char('.'), QLatin1Char('(')}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString base = name.left(end);
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = lastDot < 0 ? QString() : name.mid(lastDot + 1);
    // The extension keeps its dot, so that the receiver still knows the picture's type.
    for (qint64 n = 0;; ++n) {
        QString candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        if (!taken(candidate))
            return candidate;
    }
}

qsizetype CContentImageParser::findByDisplay(const QString& name) const
{
    for (qsizetype i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].displayName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Collected pictures reach the item's list only in finalizeParsing(), so an id must be checked
// against both m_Items and the host.
QString CContentImageParser::distinctContentId()
{
    return DistinctContentId(m_Host.newContentId(), [this](const QString& cid) {
        for (const Picture& picture : m_Items)
            if (picture.cid.compare(cid, Qt::CaseInsensitive) == 0)
                return true;
        return m_Host.attachmentForContentId(cid).has_value();
    });
}

void CContentImageParser::add(int element, const QString& source)
{
    // Without a source or a valid element index there is nothing to collect or rewrite.
    if (source.isEmpty() || element < 0)
        return;
    const auto taken = [this](const QString& candidate) { return nameTaken(candidate); };
    const ImageSource kind = ClassifyImageSource(source, m_Inserted);
    switch (kind.kind) {
    case ImageSourceKind::Program:
        return;
    case ImageSourceKind::Dropped:
        m_Host.setElementSource(element, QString());
        return;
    case ImageSourceKind::ContentId: {
        const std::optional<IContentImageHost::Existing> attachment = m_Host.attachmentForContentId(source);
        // No attachment stands behind this id, so the element's source is emptied.
        if (!attachment) {
            m_Host.setElementSource(element, QString());
            return;
        }
        const Picture picture{true, element, QString(), attachment->displayName, source, attachment->size};
        if (const qsizetype clash = findByDisplay(picture.displayName); clash >= 0) {
            // Equal name and size count as the same picture. The earlier entry makes way for this
            // one, which also keeps a picture shown by two elements from being listed twice.
            if (m_Items[clash].size == picture.size) {
                // The same picture: its element shows the attachment the item already has.
                m_Host.setElementSource(m_Items[clash].element, source);
                m_Items.removeAt(clash);
            } else {
                // The earlier entry gets the new name, because the picture at hand is an
                // attachment that already has its own.
                m_Items[clash].displayName = UniqueImageName(m_Items[clash].displayName, taken);
            }
        }
        m_Items.append(picture);
        return;
    }
    case ImageSourceKind::Pasted:
    case ImageSourceKind::File:
        break;
    }

    QString path = kind.path;
    if (kind.kind == ImageSourceKind::Pasted) {
        const std::optional<QByteArray> bytes = PastedImageBytes(source);
        // Data that cannot be decoded and a picture that cannot be saved both end in an empty
        // path, which empties the element's source.
        path = bytes ? m_Host.savePastedImage(*bytes) : QString();
        if (path.isEmpty()) {
            m_Host.setElementSource(element, QString());
            return;
        }
    }

    QString name;
    int64_t size = 0;
    // Such a path may have an entry in an attachment list, whose display name is preferred to one
    // made from the path.
    if (IsFirstAttachmentPath(path)) {
        if (const std::optional<IContentImageHost::Existing> entry = m_Host.firstAttachmentEntry(path)) {
            name = entry->displayName;
            size = entry->size;
        }
    }
    if (name.isEmpty())
        name = ImageNameFromPath(path);
    // 0 stands for a size not yet known, and it stays 0 if the host cannot tell either.
    if (size == 0)
        size = m_Host.fileSize(path).value_or(0);

    if (const qsizetype clash = findByDisplay(name); clash >= 0) {
        if (m_Items[clash].size == size) {
            // The same file is attached once.
            m_Host.setElementSource(element, m_Items[clash].cid);
            return;
        }
        // Here the newcomer is renamed, unlike in the content id case above.
        name = UniqueImageName(name, taken);
    }
    m_Items.append(Picture{false, element, path, name, distinctContentId(), size});
}

// A picture that cannot be attached makes the result false but does not stop the others.
bool CContentImageParser::finalizeParsing()
{
    bool complete = true;
    for (const Picture& picture : m_Items) {
        if (picture.existing) {
            m_Host.keepAttachment(picture.cid);
            continue;
        }
        if (!m_Host.addAttachment(picture.fileName, picture.cid, picture.displayName)) {
            complete = false;
            continue;
        }
        // Comes after a successful add, so an element whose picture failed keeps its old source
        // instead of naming an id that was not attached.
        m_Host.setElementSource(picture.element, picture.cid);
    }
    return complete;
}
