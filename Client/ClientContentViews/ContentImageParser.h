#pragma once
// Gathers the pictures of an HTML body that leaves the composer, so that each travels as an
// attachment the body refers to by content id: pictures the item already carries keep theirs, files
// the user inserted and pasted pictures get new ones, every other source is dropped, the same file
// is attached once, and clashing names are made distinct ("logo.png", then "logo(0).png"). The web
// page's image elements are known by number; the host reads the item's attachments and the server
// and rewrites the elements.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// What the user put into one editor: besides the attachments of the item being answered, the only
// picture sources that may leave with its message. Received HTML reaches an editor by reply,
// forward, quote, paste, drop, templates and text modules, and names whatever its writer chose.
struct InsertedPictures
{
    QStringList localFiles;  // files inserted or dropped into the editor
    // Stored items whose attachments the user brought in (a quoted mail, a text module): their
    // attachment files, named by "qvise-0tx:", may go too.
    QStringList itemStems;
};

enum class ImageSourceKind {
    ContentId,  // "cid:" (exactly these letters): kept when the item has that attachment
    Program,    // "res": the program's own pictures, left as they are
    Pasted,     // a picture pasted into the editor ("data:image/...", not a drawing): its bytes are in the markup
    File,       // a local file the user inserted, or an attachment file of an item the user brought in
    Dropped,    // anything else (other paths, web addresses): removed from the sent body, never read
};
struct ImageSource
{
    ImageSourceKind kind = ImageSourceKind::Dropped;
    QString path;  // File: the local path or the server path
    bool operator==(const ImageSource&) const = default;
};
// The one decision on a picture source of an editor's HTML.
ImageSource ClassifyImageSource(const QString& source, const InsertedPictures& inserted);
// The server path of a "qvise-0tx:$*$<path>" or "qvise-0tx:/$*$<path with slashes>" source, with
// backslashes; nullopt for any other source and for a property request ("?").
std::optional<QString> ImageServerPath(const QString& source);
// Whether a server path is an attachment file ("<stem>.$<hex digits>") of the item with the stem.
bool IsAttachmentFileOf(const QString& path, const QString& itemStem);
// The picture's bytes of a "data:image/..." address (base64 or percent-encoded); nullopt when they
// do not decode.
std::optional<QByteArray> PastedImageBytes(const QString& source);
// The name a picture is attached under when nothing better is known: the last component of the
// path, at most 90 characters.
QString ImageNameFromPath(const QString& path);
// Whether the path is the first attachment of a stored item (its list entry 0 knows name and size).
bool IsFirstAttachmentPath(const QString& path);
// A content id that `taken` does not know: the id itself, or one with its first number stepped on
// (a suffix for an id of another form).
QString DistinctContentId(const QString& cid, const std::function<bool(const QString&)>& taken);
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
    // A new content id; the collector makes it distinct within the message when the clock repeats.
    virtual QString newContentId() = 0;
    // Stores a pasted picture as a PNG file in the private temporary folder; its path, or empty when
    // the bytes are no picture it may read.
    virtual QString savePastedImage(const QByteArray& bytes) = 0;
    // Points image element `element` at the content id; an empty one takes its source away.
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

    explicit CContentImageParser(IContentImageHost& host, InsertedPictures inserted = {})
        : m_Host(host), m_Inserted(std::move(inserted))
    {}

    // Collects the picture of image element `element` with its (unescaped) source. A source that may
    // not leave is taken out of the element at once (the host is told an empty content id).
    void add(int element, const QString& source);
    // Adds the attachments and points the elements at their content ids; false when an attachment
    // could not be added (the message must not leave without it).
    bool finalizeParsing();
    const QList<Picture>& pictures() const { return m_Items; }

private:
    qsizetype findByDisplay(const QString& name) const;
    bool nameTaken(const QString& name) const { return findByDisplay(name) >= 0; }
    QString distinctContentId();

    IContentImageHost& m_Host;
    InsertedPictures m_Inserted;
    QList<Picture> m_Items;
};
