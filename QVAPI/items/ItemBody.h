#pragma once
// An item's body: a plain text and an HTML text, each in its own text stream, the body's charset,
// which of the two is the body and the resources an HTML body embeds. The streams read the body
// from the server (the plain text from the item's side file "001", the HTML text from property 1 of
// its property file with the charset in property 230) and write a plain text into a file or a job.
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class CApiAccount;
class CApiJobStream;
struct PropertyDescriptor;

// The location findNoCase answers when there is none.
inline constexpr qsizetype kTextNotFound = 0x7FFFFFFF;

// How loadText reads (the item chooses by FlagsEx bit 0x1000 of its record: UTF-8 with, server text
// without).
enum : int32_t {
    TEXTLOAD_HTML_PROPERTY = 1,      // an open property handle, UTF-8 body
    TEXTLOAD_HTML_FILE = 2,          // a property file name, UTF-8 body
    TEXTLOAD_HTML_PROPERTY_OLD = 5,  // an open property handle, Windows Latin 1 body
    TEXTLOAD_HTML_FILE_OLD = 6,      // a property file name, Windows Latin 1 body
    TEXTLOAD_PLAIN_UTF8 = 7,         // a body file path, UTF-8
    TEXTLOAD_PLAIN_SERVER = 8,       // a body file path, server text
};

// Text types of a body.
enum : int32_t {
    TEXTTYPE_PLAIN = 1,
    TEXTTYPE_HTML = 2,
};

class CApiTextStream
{
public:
    explicit CApiTextStream(std::shared_ptr<CApiAccount> account);
    virtual ~CApiTextStream();
    CApiTextStream(const CApiTextStream&) = delete;
    CApiTextStream& operator=(const CApiTextStream&) = delete;

    // Reads the text from the server; what the source is and which types count is the subclass's
    // matter. The base class does nothing.
    virtual void loadText(const QString& source, int32_t type, int32_t reserved);
    virtual void loadText(PropertyDescriptor* property, int32_t type, int32_t reserved);

    // The text's length in characters.
    qsizetype getSize() const { return m_strText.size(); }
    // A null text stores the empty text.
    void setTextValue(const QString& text);
    // The stream's own text (not a copy).
    QString& textValue() { return m_strText; }
    QString& getEditableTextValue() { return m_strText; }
    const QString& textValue() const { return m_strText; }
    // "unicode"; the HTML stream answers its charset.
    virtual QString getCharset() const;
    // The first occurrence of the pattern ignoring case; kTextNotFound when it is absent or when the
    // text or the pattern is empty.
    qsizetype findNoCase(const QString& pattern) const;

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    void setAccount(std::shared_ptr<CApiAccount> account) { m_pAccount = std::move(account); }

protected:
    std::shared_ptr<CApiAccount> m_pAccount;
    QString m_strText;
};

class CApiPlainTextStream : public CApiTextStream
{
public:
    using CApiTextStream::CApiTextStream;
    using CApiTextStream::loadText;

    // Type 7: the body file at `source` in UTF-8; type 8: as a server text. `reserved` is the limit.
    void loadText(const QString& source, int32_t type, int32_t reserved) override;
    // Reads whole 2048-byte blocks until the file ends or, with a limit above 0, until at least
    // `limit` bytes were read (the text is not cut to the limit). `old`: a server text (a first byte
    // 0x01 marks UTF-8, else DOS Latin 1 with 0x7F as the euro sign); otherwise UTF-8, and bytes that
    // are not valid UTF-8 give the empty text. A file that cannot be opened leaves the text as it was.
    void loadPlainText(const QString& path, bool old, int32_t limit = -1);
};

class CApiHtmlTextStream : public CApiTextStream
{
public:
    explicit CApiHtmlTextStream(std::shared_ptr<CApiAccount> account);
    using CApiTextStream::loadText;

    // Types 2 and 6: `source` is a property file name, opened for reading and closed again; a file
    // that cannot be opened leaves the stream as it was.
    void loadText(const QString& source, int32_t type, int32_t reserved) override;
    // Types 1 and 5: an open property handle.
    void loadText(PropertyDescriptor* property, int32_t type, int32_t reserved) override;
    // Property 1 as the text, property 230 as the charset. `old`: a body that is not valid UTF-8 is
    // read as Windows Latin 1 and the charset is "windows-1252". A text that is not empty gets its
    // charset META tag set to "utf-8", and so does the charset.
    void loadHtml(PropertyDescriptor* property, bool old);

    QString getCharset() const override { return m_strCharset; }
    const QString& charset() const { return m_strCharset; }
    // A null name stores the empty text.
    void setCharset(const QString& charset);

private:
    QString m_strCharset;
};

class CApiFormattedText
{
public:
    // Creates a plain and an HTML stream for the account, the empty charset, type 1 and the empty
    // content-id table.
    explicit CApiFormattedText(std::shared_ptr<CApiAccount> account);
    CApiFormattedText(const CApiFormattedText&) = delete;
    CApiFormattedText& operator=(const CApiFormattedText&) = delete;

    // The empty text when there is no such stream.
    void getPlainText(QString& out) const;
    void getHtmlText(QString& out) const;
    // Creates the stream with the account when there is none.
    void setPlainText(const QString& text);
    void setHtmlText(const QString& text);

    // A null name stores the empty text.
    void setCharset(const QString& charset);
    const QString& charset() const { return m_strCharset; }
    void setTextType(int32_t type) { m_type = type; }
    int32_t textType() const { return m_type; }
    // Ignored when either is null; a content id added again replaces its file name.
    void addCID(const QString& cid, const QString& fileName);
    const QHash<QString, QString>& cidDict() const { return m_CidDict; }

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    void setAccount(std::shared_ptr<CApiAccount> account) { m_pAccount = std::move(account); }
    const std::shared_ptr<CApiPlainTextStream>& textStream() const { return m_pTextStream; }
    void setTextStream(std::shared_ptr<CApiPlainTextStream> stream) { m_pTextStream = std::move(stream); }
    const std::shared_ptr<CApiHtmlTextStream>& htmlStream() const { return m_pHtmlStream; }
    void setHtmlStream(std::shared_ptr<CApiHtmlTextStream> stream) { m_pHtmlStream = std::move(stream); }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    std::shared_ptr<CApiPlainTextStream> m_pTextStream;
    std::shared_ptr<CApiHtmlTextStream> m_pHtmlStream;
    QString m_strCharset;
    int32_t m_type = TEXTTYPE_PLAIN;
    QHash<QString, QString> m_CidDict;
};

// The map of content ids to file names of the process.
class CCidInternalMap
{
public:
    // False when either is empty; true when the map holds the content id with this file name
    // (ignoring case).
    bool lookupCid(const QString& cid, const QString& fileName) const;
    // Stores the file name for the content id (replacing another one); nothing when either is empty.
    void addCid(const QString& cid, const QString& fileName);

private:
    mutable std::mutex m_Lock;
    QHash<QString, QString> m_Dict;
};

// Writes the text into a new server or local file (created or emptied, 0600): UTF-8, or DOS Latin 1.
// True only when the file was opened and every byte written and closed without error.
bool WritePlainTextStream(const QString& path, const CApiTextStream& stream);
bool WritePlainTextStream(const QString& path, const CApiTextStream& stream, bool utf8);
// Writes the text into the job (UTF-8, or DOS Latin 1), no line end added. The caller writes
// "@@UTF8COMMANDS 1" before a UTF-8 body. True when the job took every byte.
bool WritePlainTextStream(CApiJobStream& job, const CApiTextStream& stream, bool utf8);

// Whether the tag (from "<" to ">") is a META tag with http-equiv Content-Type.
bool IsMetaContentType(const QString& tag);
// Sets the charset META tag of the HTML text (found among the tags that start in its first 4000
// characters) to the charset, or inserts one at the beginning; drops the system identifier of a
// "<!DOCTYPE " tag met on the way. The stream is not used.
void FixCharsetMetaTag(QString& text, const QString& charset, CApiHtmlTextStream* stream = nullptr);

// The process-wide content-id map.
void InitializeHtml();
void UninitializeHtml();
// The map's lookupCid; false when there is no map.
bool cid_Lookup(const QString& cid, const QString& fileName);
// The display name of a local attachment side file ("<stem>.$NN"): the file name of entry NN of the
// item's local attachment list ("<stem>.$00"); the empty text when there is none.
void cid_GetDisplayName(const QString& path, QString& out);
