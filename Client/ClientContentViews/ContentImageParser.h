#pragma once
// Gathers the pictures of an HTML body that leaves the composer, so that each travels as an
// attachment the body refers to by content id: pictures the item already carries keep theirs, local
// and server files and pasted pictures get new ones, the same file is attached once, and clashing
// names are made distinct ("logo.png", then "logo(0).png"). The web page's image elements are known
// by number; the host reads the item's attachments and the server and rewrites the elements.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

enum class ImageSourceKind {
    ContentId,  // "cid:" (exactly these letters): an attachment the item already has
    KeepAsIs,   // web addresses and other data addresses stay in the body
    Pasted,     // a picture pasted into the editor ("data:image/...")
    File,       // a local or server file
};
ImageSourceKind ClassifyImageSource(const QString& source);
// The file path of a File source: a "file://" URL's path, a "qvise-0tx" server path (its "/" form
// with backslashes), or the source without "qvfile://".
QString ImageSourcePath(const QString& source);
// The picture's bytes of a "data:image/..." address (base64 or percent-encoded); nullopt when they
// do not decode.
std::optional<QByteArray> PastedImageBytes(const QString& source);
// The name a picture is attached under when nothing better is known: the last component of the
// path, at most 90 characters.
QString ImageNameFromPath(const QString& path);
// Whether the path is the first attachment of a stored item (its list entry 0 knows name and size).
bool IsFirstAttachmentPath(const QString& path);
// A distinct name for a picture whose name clashes: the base (before the first "." or "(") with
// "(n)" and the extension, for the first n from 0 whose result is not taken.
QString UniqueImageName(const QString& name, const std::function<bool(const QString&)>& taken);

// What the collector needs of the item, the server and the page.
class IContentImageHost
{
public:
    virtual ~IContentImageHost() = default;
    struct Existing
    {
        QString displayName;
        int64_t size = 0;
    };
    // The item's attachment with this content id.
    virtual std::optional<Existing> attachmentForContentId(const QString& cid) = 0;
    // Name and size from entry 0 of the attachment list of the item whose first attachment is `path`.
    virtual std::optional<Existing> firstAttachmentEntry(const QString& path) = 0;
    // The file's size from the server (or the local disk); nullopt when it cannot be found.
    virtual std::optional<int64_t> fileSize(const QString& path) = 0;
    virtual QString newContentId() = 0;
    // Stores a pasted picture as a PNG file in the private temporary folder; its path.
    virtual QString savePastedImage(const QByteArray& bytes) = 0;
    // Points image element `element` at the content id.
    virtual void setElementSource(int element, const QString& cid) = 0;
    // The attachment with the content id stays in use (it is not added again).
    virtual void keepAttachment(const QString& cid) = 0;
    // Adds the file as a new attachment described by the content id and named `name`; false when it
    // could not be added.
    virtual bool addAttachment(const QString& path, const QString& cid, const QString& name) = 0;
};

class CContentImageParser
{
public:
    struct Picture
    {
        bool existing = false;  // an attachment the item already has
        int element = -1;
        QString fileName;     // empty for an existing attachment
        QString displayName;  // the name the attachment gets
        QString cid;          // "cid:" included
        int64_t size = 0;
    };

    explicit CContentImageParser(IContentImageHost& host) : m_Host(host) {}

    // Collects the picture of image element `element` with its (unescaped) source.
    void add(int element, const QString& source);
    // Adds the attachments and points the elements at their content ids; false when an attachment
    // could not be added (the message must not leave without it).
    bool finalizeParsing();
    const QList<Picture>& pictures() const { return m_Items; }

private:
    qsizetype findByDisplay(const QString& name) const;
    bool nameTaken(const QString& name) const { return findByDisplay(name) >= 0; }

    IContentImageHost& m_Host;
    QList<Picture> m_Items;
};
