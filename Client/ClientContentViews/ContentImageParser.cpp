#include "Client/ClientContentViews/ContentImageParser.h"

#include "QVAPI/foundation/StringCategories.h"

namespace {

constexpr unsigned kMaxImageName = 90;

bool startsWith(const QString& text, QLatin1StringView prefix, Qt::CaseSensitivity cs)
{
    return text.startsWith(prefix, cs);
}

}  // namespace

ImageSourceKind ClassifyImageSource(const QString& source)
{
    if (startsWith(source, QLatin1StringView("cid:"), Qt::CaseSensitive))
        return ImageSourceKind::ContentId;
    if (startsWith(source, QLatin1StringView("http"), Qt::CaseInsensitive))
        return ImageSourceKind::KeepAsIs;
    // The editor's engine hands a pasted picture over as a data address.
    if (startsWith(source, QLatin1StringView("data:image/"), Qt::CaseInsensitive) ||
        startsWith(source, QLatin1StringView("webkit-fake-url"), Qt::CaseInsensitive))
        return ImageSourceKind::Pasted;
    if (startsWith(source, QLatin1StringView("data:"), Qt::CaseInsensitive))
        return ImageSourceKind::KeepAsIs;
    return ImageSourceKind::File;
}

QString ImageSourcePath(const QString& source)
{
    if (startsWith(source, QLatin1StringView("file://"), Qt::CaseInsensitive))
        return source.mid(7);
    QString path = source;
    path.remove(QLatin1StringView("qvfile://"), Qt::CaseSensitive);
    if (startsWith(path, QLatin1StringView("qvise-0tx:$*$"), Qt::CaseInsensitive)) {
        const QString rest = path.mid(13);
        return rest.contains(QLatin1Char('?')) ? source : rest;
    }
    if (startsWith(path, QLatin1StringView("qvise-0tx:/$*$"), Qt::CaseInsensitive)) {
        QString rest = path.mid(14);
        if (rest.contains(QLatin1Char('?')))
            rest = source;
        return rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return path;
}

std::optional<QByteArray> PastedImageBytes(const QString& source)
{
    if (!startsWith(source, QLatin1StringView("data:image/"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QStringView meta = QStringView(source).mid(5, comma - 5);
    const QStringView payload = QStringView(source).mid(comma + 1);
    for (const QChar c : payload)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const QByteArray text = payload.toLatin1();
    QByteArray bytes;
    if (meta.endsWith(QLatin1StringView(";base64"), Qt::CaseInsensitive)) {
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

QString UniqueImageName(const QString& name, const std::function<bool(const QString&)>& taken)
{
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

void CContentImageParser::add(int element, const QString& source)
{
    if (source.isEmpty() || element < 0)
        return;
    const auto taken = [this](const QString& candidate) { return nameTaken(candidate); };
    switch (ClassifyImageSource(source)) {
    case ImageSourceKind::KeepAsIs:
        return;
    case ImageSourceKind::ContentId: {
        const std::optional<IContentImageHost::Existing> attachment = m_Host.attachmentForContentId(source);
        if (!attachment)
            return;
        const Picture picture{true, element, QString(), attachment->displayName, source, attachment->size};
        if (const qsizetype clash = findByDisplay(picture.displayName); clash >= 0) {
            if (m_Items[clash].size == picture.size) {
                // The same picture: its element shows the attachment the item already has.
                m_Host.setElementSource(m_Items[clash].element, source);
                m_Items.removeAt(clash);
            } else {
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

    QString path;
    if (ClassifyImageSource(source) == ImageSourceKind::Pasted)
        path = m_Host.savePastedImage(PastedImageBytes(source).value_or(QByteArray()));
    else
        path = ImageSourcePath(source);

    QString name;
    int64_t size = 0;
    if (IsFirstAttachmentPath(path)) {
        if (const std::optional<IContentImageHost::Existing> entry = m_Host.firstAttachmentEntry(path)) {
            name = entry->displayName;
            size = entry->size;
        }
    }
    if (name.isEmpty())
        name = ImageNameFromPath(path);
    if (size == 0)
        size = m_Host.fileSize(path).value_or(0);

    if (const qsizetype clash = findByDisplay(name); clash >= 0) {
        if (m_Items[clash].size == size) {
            // The same file is attached once.
            m_Host.setElementSource(element, m_Items[clash].cid);
            return;
        }
        name = UniqueImageName(name, taken);
    }
    m_Items.append(Picture{false, element, path, name, m_Host.newContentId(), size});
}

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
        m_Host.setElementSource(picture.element, picture.cid);
    }
    return complete;
}
