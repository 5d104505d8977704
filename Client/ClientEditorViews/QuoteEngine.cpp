/*
 * Expands template variables in one left-to-right pass over the source. doParse holds the caller's
 * record for the length of one call, exchangeVarString copies ordinary characters, and at each
 * "%(" buildVarStr collects the variable up to its ")", calling itself for nested ones. evaluate
 * splits the collected text into name and condition, and getQuoteEntry picks the parser that reads
 * the value from the record. Finished values go to the output, which the pass does not scan again.
 * The parsers reach the record through mPstruct without a check, so they must run inside doParse.
 */
#include "Client/ClientEditorViews/QuoteEngine.h"

#include <QDateTime>

const QString defQuoteHtml = QStringLiteral("<DIV>&nbsp;</DIV><I>%(quote)</I>");
const QString defQuotePlain = QStringLiteral("%(quote)\r\n\r\n");

namespace {

// The variable names, in the order they are tried; the second half are the German names.
enum class Handler { Cc, Date, From, Quote, SetSubject, Subject, Time, To };
struct VariableRow
{
    const char16_t* name;
    Handler handler;
};
// No name here is the beginning of a different one. That matters because getQuoteEntry matches by
// prefix and lets the last matching row win: a new "total" placed before "to" would lose to it.
const VariableRow kVariables[] = {
    {u"cc", Handler::Cc},          {u"date", Handler::Date},        {u"from", Handler::From},
    {u"quote", Handler::Quote},    {u"setsubject", Handler::SetSubject}, {u"subject", Handler::Subject},
    {u"time", Handler::Time},      {u"to", Handler::To},            {u"an", Handler::To},
    {u"betreff", Handler::Subject}, {u"cc", Handler::Cc},           {u"datum", Handler::Date},
    {u"von", Handler::From},       {u"zeit", Handler::Time},        {u"zitat", Handler::Quote},
};

QDateTime timeOf(qint64 time)
{
    return time == 0 ? QDateTime::currentDateTime() : QDateTime::fromSecsSinceEpoch(time);
}

// "%s" replaced by the value, literally (the pattern is template text, never a format).
QString fillPattern(QString pattern, const QString& value)
{
    // The replacement goes on behind the inserted value, so the pattern "Re: %s" with the value
    // "50%s" gives "Re: 50%s".
    return pattern.replace(QLatin1String("%s"), value);
}

}  // namespace

QString QuoteDateText(qint64 time)
{
    return timeOf(time).toString(QStringLiteral("dd.MM.yyyy"));
}

QString QuoteTimeText(qint64 time)
{
    return timeOf(time).toString(QStringLiteral("HH:mm"));
}

// A variable's text: template characters, and the values of nested variables, which are marked so
// that they are never read as names, "=", "?" or ":".
struct CQuote::VarText
{
    QString text;
    // One flag for each character of text. Both must grow and be cut together, because find reads
    // them with the same index.
    QList<bool> fromValue;

    void appendTemplate(QChar c)
    {
        text.append(c);
        fromValue.append(false);
    }
    void appendValue(const QString& value)
    {
        text.append(value);
        for (qsizetype i = 0; i < value.size(); ++i)
            fromValue.append(true);
    }
    // The first template character c at or after `from`; -1 when there is none.
    qsizetype find(QChar c, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < text.size(); ++i)
            if (!fromValue[i] && text[i] == c)
                return i;
        return -1;
    }
    VarText mid(qsizetype from, qsizetype length = -1) const
    {
        VarText part;
        part.text = text.mid(from, length);
        part.fromValue = fromValue.mid(from, length);
        return part;
    }
    VarText trimmed() const
    {
        qsizetype b = 0;
        qsizetype e = text.size();
        while (b < e && text[b].isSpace())
            ++b;
        while (e > b && text[e - 1].isSpace())
            --e;
        return mid(b, e - b);
    }
    // An empty nested value leaves no flag, so "sub%(cc)ject" without a Cc entry is still the name
    // "subject".
    bool hasValue() const { return fromValue.contains(true); }
};

void CQuote::doParse(tag_PARSETEMPLATE_STRUCT* record, QString& text)
{
    if (!record)
        return;
    mPstruct = record;
    text = exchangeVarString(text);
    // The record belongs to the caller, so the pointer is not kept beyond the call.
    mPstruct = nullptr;
}

QString CQuote::exchangeVarString(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'(') {
            i = buildVarStr(out, text, i + 1, 1);
            continue;
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

qsizetype CQuote::buildVarStr(QString& out, const QString& source, qsizetype open, int depth)
{
    VarText variable;
    qsizetype i = open + 1;
    // Without a closing ")" the loop runs to the end of the source, and all the remaining text
    // counts as the variable.
    while (i < source.size()) {
        const QChar c = source[i];
        if (c == u')') {
            ++i;
            break;
        }
        // The outermost variable has depth 1, so the recursion ends at depth 16. A further "%(" is
        // then collected as ordinary characters, and the next ")" closes the variable at depth 16.
        if (c == u'%' && i + 1 < source.size() && source[i + 1] == u'(' && depth < kMaxNesting) {
            QString nested;
            i = buildVarStr(nested, source, i + 1, depth + 1);
            variable.appendValue(nested);
            continue;
        }
        variable.appendTemplate(c);
        ++i;
    }
    out += evaluate(variable);
    return i;
}

// With the subject "offer", "%(subject=Offer?yes:no)" splits into the name "subject", the literal
// "Offer", the then part "yes" and the else part "no". The comparison ignores case, so the result
// is "yes".
QString CQuote::evaluate(const VarText& variable)
{
    const qsizetype eq = variable.find(u'=');
    const VarText name = (eq < 0 ? variable : variable.mid(0, eq)).trimmed();
    // Only the ends of the whole condition are trimmed: in "= a ? b" the literal keeps its
    // trailing blank and is compared as "a ".
    const VarText condition = eq < 0 ? VarText() : variable.mid(eq + 1).trimmed();
    // A name made of a value would expand the value again.
    if (name.hasValue())
        return QString();
    const QString value = getQuoteEntry(name.text);
    // An empty value ends the evaluation before the condition is looked at, so neither part is
    // used for it.
    if (value.isEmpty())
        return QString();
    const qsizetype question = condition.find(u'?');
    if (question < 0)
        return value;
    const QString literal = condition.text.left(question);
    const VarText rest = condition.mid(question + 1);
    const qsizetype colon = rest.find(u':');
    // Without a ":" the text after "?" is the else part: "%(cc=x?y)" gives nothing when the value
    // is "x" and "y" for other non-empty values.
    const QString thenPart = colon < 0 ? QString() : rest.text.left(colon);
    const QString elsePart = colon < 0 ? rest.text : rest.text.mid(colon + 1);
    return literal.compare(value, Qt::CaseInsensitive) == 0 ? thenPart : elsePart;
}

QString CQuote::getQuoteEntry(const QString& name)
{
    QString value;
    for (const VariableRow& row : kVariables) {
        // Matching the beginning lets a name carry more text for its parser, as in "setsubject Re:
        // %s"; the parser gets the whole name.
        if (!name.startsWith(QString::fromUtf16(row.name), Qt::CaseInsensitive))
            continue;
        switch (row.handler) {
        case Handler::Cc: value = parseTemplateCc(name); break;
        case Handler::Date: value = parseTemplateDate(name); break;
        case Handler::From: value = parseTemplateFrom(name); break;
        case Handler::Quote: value = parseTemplateQuote(name); break;
        case Handler::SetSubject: value = parseTemplateSetSubject(name); break;
        case Handler::Subject: value = parseTemplateSubject(name); break;
        case Handler::Time: value = parseTemplateTime(name); break;
        case Handler::To: value = parseTemplateTo(name); break;
        }
    }
    return value;
}

bool CQuote::isHtml() const
{
    return (mPstruct->flags & kParseTemplateHtml) != 0;
}

QString CQuote::text(const QString& value) const
{
    return isHtml() ? value.toHtmlEscaped() : value;
}

QString CQuote::parseTemplateCc(const QString&)
{
    if (!mPstruct->item)
        return QString();
    QStringList entries;
    for (const IQuotedItem::CcEntry& e : mPstruct->item->cc()) {
        // The brackets of the HTML form are already entities, so name and address are escaped one
        // by one before they are filled in. The two-argument arg() fills both in one pass, so a
        // "%2" inside a name is not taken for a placeholder.
        if (!e.name.isEmpty() && !e.address.isEmpty())
            entries.append(isHtml() ? QStringLiteral("%1 &lt;%2&gt;").arg(text(e.name), text(e.address))
                                    : QStringLiteral("%1 <%2>").arg(e.name, e.address));
        else if (!e.name.isEmpty() || !e.address.isEmpty())
            entries.append(text(e.name.isEmpty() ? e.address : e.name));
    }
    return entries.join(QStringLiteral(", "));
}

qint64 CQuote::quotedTime() const
{
    return mPstruct->item ? mPstruct->item->statusTime() : mPstruct->time;
}

QString CQuote::parseTemplateDate(const QString& name)
{
    const QString date = QuoteDateText(quotedTime());
    if (mPstruct->item && name.contains(QLatin1String("%s")))
        return fillPattern(name, text(date));
    return text(date);
}

QString CQuote::parseTemplateTime(const QString& name)
{
    const QString time = QuoteTimeText(quotedTime());
    if (mPstruct->item && name.contains(QLatin1String("%s")))
        return fillPattern(name, text(time));
    return text(time);
}

QString CQuote::parseTemplateFrom(const QString&)
{
    return mPstruct->item ? text(mPstruct->item->fromDisplayName()) : QString();
}

QString CQuote::parseTemplateQuote(const QString&)
{
    // Not passed through text(): the HTML quote is already markup, and escaping it would show its
    // tags as text.
    return isHtml() ? mPstruct->htmlQuote : mPstruct->plainQuote;
}

QString CQuote::parseTemplateSubject(const QString&)
{
    if (mPstruct->item)
        return text(mPstruct->item->subject());
    if (!mPstruct->pageAddress.isEmpty()) {
        if (!mPstruct->pageTitle.isEmpty())
            return text(mPstruct->pageTitle);
        return isHtml() ? QString() : mPstruct->pageAddress;
    }
    return text(mPstruct->pageTitle.isEmpty() ? mPstruct->genericSubject : mPstruct->pageTitle);
}

QString CQuote::parseTemplateTo(const QString&)
{
    return mPstruct->item ? text(mPstruct->item->to()) : QString();
}

QString CQuote::parseTemplateSetSubject(const QString& name)
{
    QString subject;
    if (mPstruct->item)
        subject = mPstruct->item->subject();
    else
        subject = !mPstruct->pageTitle.isEmpty() ? mPstruct->pageTitle : mPstruct->pageAddress;
    // The pattern is what follows the first blank: "setsubject Re: %s" with the subject "Hello"
    // gives "Re: Hello". Without "%s" the subject is appended, and as evaluate has trimmed the
    // name, "setsubject Re:" gives "Re:Hello".
    const qsizetype blank = name.indexOf(u' ');
    if (subject.isEmpty() || blank < 0)
        return QString();
    const QString pattern = name.mid(blank + 1);
    const QString result = pattern.contains(QLatin1String("%s")) ? fillPattern(pattern, subject) : pattern + subject;
    // The subject is stored unescaped even for an HTML result, since it goes into the record and
    // not into the markup.
    if (!result.isEmpty())
        mPstruct->setSubject = result;
    // The empty answer keeps the variable out of the expanded text.
    return QString();
}
