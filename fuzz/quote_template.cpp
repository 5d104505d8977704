// Quote and e-mail templates as the server stores them: the variables of a quote template expanded
// in plain and HTML results, the directives of an e-mail template and the tags of the screenshot
// template. The input's first byte chooses the quoted message's values; the rest is the template.
#include "Client/ClientEditorViews/QuoteEngine.h"
#include "Client/ClientEditorViews/TemplateDirectives.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Values that look like template syntax, so that re-expansion would show.
class Item : public IQuotedItem
{
public:
    explicit Item(bool tricky) : m_Tricky(tricky) {}
    QString subject() const override { return m_Tricky ? QStringLiteral("%(from)=x?y:z") : QStringLiteral("s"); }
    QString to() const override { return m_Tricky ? QStringLiteral("<b>%(quote)</b>") : QStringLiteral("t"); }
    QList<CcEntry> cc() const override { return {{QStringLiteral("%(cc)"), QStringLiteral("a@b")}}; }
    QString fromDisplayName() const override { return m_Tricky ? QStringLiteral("%(setsubject %s)") : QStringLiteral("f"); }
    qint64 statusTime() const override { return m_Tricky ? 0 : 1700000000; }

private:
    bool m_Tricky;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    Item item((choice & 1) != 0);
    tag_PARSETEMPLATE_STRUCT record;
    record.flags = (choice & 2) ? kParseTemplateHtml : 0;
    record.htmlQuote = QStringLiteral("<i>%(quote)</i>");
    record.plainQuote = QStringLiteral("%(zitat)");
    record.item = (choice & 4) ? &item : nullptr;
    record.pageAddress = (choice & 8) ? QStringLiteral("https://example.org/%(to)") : QString();
    record.pageTitle = (choice & 16) ? QStringLiteral("%(date %s)") : QString();
    QString expanded = text;
    CQuote().doParse(&record, expanded);
    // Without a single "%(" in the template nothing changes.
    if (!text.contains(QLatin1String("%(")))
        require(expanded == text);
    // An HTML result carries no markup from the values.
    if ((choice & 2) && !text.contains(u'<'))
        require(!expanded.contains(QLatin1String("<b>")));

    for (const TemplateDirective& d : ScanTemplateDirectives(text)) {
        require(d.at >= 0 && d.at < text.size() && text[d.at] == u'<');
        require(!d.cursorId.contains(u' ') && !d.cursorId.contains(u'>'));
        require(d.kind == TemplateDirective::Cursor || d.cursorId.isEmpty());
    }

    ScreenshotTagValues values;
    values.date = QStringLiteral("01.02.2026");
    values.userName = QStringLiteral("<Anna & \"B\">");
    values.screenshotPath = QStringLiteral("/tmp/shot 1.png");
    values.screenshotSize = QSize(int(choice) * 16, 1000);
    QString page = text;
    const bool shot = parseScreenshotTemplate(page, values);
    require(!shot || text.contains(QLatin1String("##!SCREENSHOT##"), Qt::CaseInsensitive));
    require(!page.contains(QLatin1String("<Anna")));
    return 0;
}
