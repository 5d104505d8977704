// The markup of an outgoing HTML body, which carries quoted received mail: the "img" tags found in
// it, its emoticons replaced and its pictures handed to the collector and written back, with no
// source left that the collector did not allow; and the same markup as it goes to the printer.
#include "Client/ClientContentViews/ContentImageParser.h"
#include "Client/Composer/ComposerPictures.h"
#include "QVAPI/items/MessageConversion.h"

#include <QString>

#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Answers every question without touching a disk or a server.
class Host : public IContentImageHost
{
public:
    std::optional<Existing> attachmentForContentId(const QString& cid) override
    {
        return cid.size() % 2 ? std::optional<Existing>(Existing{cid.right(8), cid.size()}) : std::nullopt;
    }
    std::optional<Existing> firstAttachmentEntry(const QString&) override { return std::nullopt; }
    std::optional<int64_t> fileSize(const QString& path) override { return path.size(); }
    QString newContentId() override { return QStringLiteral("cid:f%1@fuzz").arg(m_ids++); }
    QString savePastedImage(const QByteArray&) override { return QStringLiteral("/pasted.png"); }
    void setElementSource(int, const QString&) override {}
    void keepAttachment(const QString&) override {}
    bool addAttachment(const QString&, const QString&, const QString&) override { return true; }

private:
    int m_ids = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype last = 0;
    for (const HtmlImageTag& tag : FindHtmlImages(html)) {
        require(tag.start >= last && tag.start < tag.end && tag.end <= html.size());
        require(html.at(tag.start) == u'<' && html.at(tag.end - 1) == u'>');
        last = tag.end;
    }
    const QString replaced = ReplaceEmoticonImages(html, [](const QString& source) { return GetEmoticonText(source); });
    require(FindHtmlImages(replaced).size() <= FindHtmlImages(html).size());
    QString collected = replaced;
    Host host;
    // The input may name these: they are what the user put in, the rest must go.
    const InsertedPictures inserted{{QStringLiteral("/home/anna/logo.png")}, {QStringLiteral("\\\\srv\\in\\A1")}};
    CollectHtmlPictures(collected, host, inserted);
    const QList<HtmlImageTag> after = FindHtmlImages(collected);
    require(after.size() == FindHtmlImages(replaced).size());
    // No picture of the body leaves by any other source than a content id or the program's own.
    for (const HtmlImageTag& tag : after)
        require(tag.source.isEmpty() || tag.source.startsWith(QLatin1String("cid:"))
                || tag.source.startsWith(QLatin1String("res:"), Qt::CaseInsensitive));
    // On paper too: every picture the printer may ask for by place is one the user put in.
    QStringList printed;
    const QString paper = PrintablePictures(replaced, inserted, printed);
    require(FindHtmlImages(paper).size() == FindHtmlImages(replaced).size());
    for (const HtmlImageTag& tag : FindHtmlImages(paper)) {
        if (const std::optional<qsizetype> n = PrintedPictureIndex(tag.source, printed))
            require(ClassifyImageSource(printed.at(*n), inserted).kind == ImageSourceKind::File);
        else
            require(tag.source.isEmpty() || ClassifyImageSource(tag.source, inserted).kind != ImageSourceKind::File);
    }
    return 0;
}
