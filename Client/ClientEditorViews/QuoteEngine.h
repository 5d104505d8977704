#pragma once
// The variables of a quote template: "%(name)" and "%(name=literal?then:else)", expanded from the
// quoted text, the quoted message and the quoted page. The template comes from a server file, so
// everything here is built for hostile input: values are escaped for HTML in an HTML result, a value
// is never expanded or parsed as template syntax again, "%s" is replaced literally, and nesting is
// bounded.
//
// Depends on Qt Core only, so that the fuzz target can build it alone.
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What a quoting run reads of the quoted message.
class IQuotedItem
{
public:
    struct CcEntry
    {
        QString name;
        QString address;
    };
    virtual ~IQuotedItem() = default;
    virtual QString subject() const = 0;
    // The recipient text.
    virtual QString to() const = 0;
    virtual QList<CcEntry> cc() const = 0;
    // The sender's display name.
    virtual QString fromDisplayName() const = 0;
    // Server time in seconds; 0 means now.
    virtual qint64 statusTime() const = 0;
};

// Flag bit 0: the result is HTML.
inline constexpr int32_t kParseTemplateHtml = 0x1;

// The parameters and results of one quoting run.
struct tag_PARSETEMPLATE_STRUCT
{
    int32_t flags = 0;
    QString htmlQuote;   // the quoted text as HTML
    QString plainQuote;  // the quoted text as plain text
    const IQuotedItem* item = nullptr;
    QString templateName;
    QString pageAddress;
    QString pageTitle;
    qint64 time = 0;     // server time of the quoted text; 0 means now
    // Written by "setsubject": the subject the new message is to get.
    std::optional<QString> setSubject;
    // The subject used when there is neither a message nor a page (the generic text).
    QString genericSubject;
};

// The default quote block of an HTML result, and of a plain one.
extern const QString defQuoteHtml;
extern const QString defQuotePlain;

class CQuote
{
public:
    // How deep "%(" may nest; deeper openers are kept as text.
    static constexpr int kMaxNesting = 16;

    // Expands every variable of the text in place; a null record leaves the text unchanged.
    void doParse(tag_PARSETEMPLATE_STRUCT* record, QString& text);

private:
    struct VarText;
    QString exchangeVarString(const QString& text);
    // From the "(" at `open`; appends the variable's value to `out` and answers the index after it.
    qsizetype buildVarStr(QString& out, const QString& source, qsizetype open, int depth);
    QString evaluate(const VarText& variable);
    QString getQuoteEntry(const QString& name);

    QString parseTemplateCc(const QString& name);
    QString parseTemplateDate(const QString& name);
    QString parseTemplateFrom(const QString& name);
    QString parseTemplateQuote(const QString& name);
    QString parseTemplateSetSubject(const QString& name);
    QString parseTemplateSubject(const QString& name);
    QString parseTemplateTime(const QString& name);
    QString parseTemplateTo(const QString& name);

    bool isHtml() const;
    // A value as it goes into the result: escaped for an HTML result.
    QString text(const QString& value) const;
    qint64 quotedTime() const;

    tag_PARSETEMPLATE_STRUCT* mPstruct = nullptr;
};

// "dd.MM.yyyy" and "HH:mm" of a time in seconds since 1970 (local clock); 0 means now.
QString QuoteDateText(qint64 time);
QString QuoteTimeText(qint64 time);
