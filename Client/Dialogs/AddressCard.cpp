/*
 * Turns an address entry into one HTML document and decides what a click on a link in it does.
 * `html` reads the entry through the slot tables of AddressEditorTables, skips empty values and
 * appends a table row for each value left. Values become HTML through `escaped`, `link` or
 * `webLink` before `row` puts them into the markup. `linkAction` works on the clicked URL alone,
 * so the schemes written by `link` and those listed in `kOwnSchemes` have to stay in step.
 */
#include "Client/Dialogs/AddressCard.h"

#include "Client/Dialogs/AddressEditorTables.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QStringList>
#include <QUrl>

namespace {

using namespace AddressEditorTables;

// Holds every scheme `html` passes to `link`. A scheme used there but absent here would give a
// link whose click does nothing.
const QStringList kOwnSchemes = {QStringLiteral("mailto"), QStringLiteral("phone"), QStringLiteral("sms"),
                                 QStringLiteral("fax")};
const QStringList kWebSchemes = {QStringLiteral("http"), QStringLiteral("https")};

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

QString escaped(const QString& value)
{
    // Escaping comes first: done the other way round, the inserted line break tags would
    // themselves be escaped and shown as text.
    return value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// A link of one of the card's own schemes to the value; the value itself travels percent-encoded.
QString link(const QString& scheme, const QString& value)
{
    // "@" and "+" stay readable, while "/", "?" or a blank cannot change the structure of the URL:
    // "+49 30/12" with scheme "phone" gives "phone:+49%2030%2F12".
    const QString target = scheme + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(value, "@+"));
    // The two-argument `arg` fills both markers in one pass, so a percent sequence in the target,
    // such as "%20", is not taken for a marker.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), escaped(value));
}

// The web site as a link when it names the web (a text without a scheme is taken as "http://").
QString webLink(const QString& site)
{
    const QUrl url = QUrl::fromUserInput(site);
    // An address with another scheme, such as "ftp:", is still shown, but as escaped text without
    // a link.
    if (!url.isValid() || !kWebSchemes.contains(url.scheme(), Qt::CaseInsensitive))
        return escaped(site);
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), escaped(site));
}

// Only the label is escaped here. The value goes in as finished HTML, so the caller must have
// escaped it.
void row(QString& out, const QString& label, const QString& value)
{
    out += QStringLiteral("<tr><td style=\"color:#707070;padding-right:12px\">%1</td><td>%2</td></tr>").arg(escaped(label), value);
}

// The scheme a phone kind's number is linked with.
QString schemeOfKind(int kind)
{
    // The numbers are positions in `kPhoneKinds`: 5 is the SMS entry, 20 to 22 are the three fax
    // entries. Moving entries in that table means changing these cases too.
    switch (kind) {
    case 5:
        return QStringLiteral("sms");
    case 20:
    case 21:
    case 22:
        return QStringLiteral("fax");
    default:
        return QStringLiteral("phone");
    }
}

}  // namespace

namespace AddressCard {

QString html(CApiAddressItem& item)
{
    QString name;
    item.getDisplayName(name);
    QString company;
    item.getCompany(company);
    QString title;
    item.getTitle(title);
    QString out = QStringLiteral("<html><body style=\"font-family:sans-serif\">");
    out += QStringLiteral("<h2 style=\"margin-bottom:2px\">%1</h2>").arg(escaped(name.isEmpty() ? text("IDS_UNNAMED") : name));
    // Trimming removes the joining blank when only the title or only the company is there.
    if (!title.isEmpty() || !company.isEmpty())
        out += QStringLiteral("<p style=\"margin-top:0\">%1</p>").arg(escaped((title + QLatin1Char(' ') + company).trimmed()));
    out += QStringLiteral("<table cellspacing=\"2\">");
    for (int kind = 0; kind < kPhoneKindCount; ++kind) {
        const QString number = phoneNumber(item, kind);
        if (!number.isEmpty())
            row(out, text(kPhoneKinds[size_t(kind)].labelKey), link(schemeOfKind(kind), number));
    }
    for (int slot = 0; slot < kEmailSlotCount; ++slot) {
        const QString mail = emailAddress(item, slot);
        if (!mail.isEmpty())
            row(out, text(kEmailSlots[size_t(slot)].labelKey), link(QStringLiteral("mailto"), mail));
    }
    QString site;
    item.getWebSite(site);
    if (!site.isEmpty())
        row(out, text("IDC_STATIC_WEBSITE"), webLink(site));
    for (const PostalKind& kind : kPostalKinds) {
        QStringList lines;
        for (const Slot& field : kind.fields)
            if (const QString v = readSlot(item, field); !v.isEmpty())
                lines << v;
        // The lines are joined by newlines, which `escaped` turns into line breaks. Empty parts
        // were left out above, so the address shows no blank lines.
        if (!lines.isEmpty())
            row(out, text(kind.labelKey), escaped(lines.join(QLatin1Char('\n'))));
    }
    out += QStringLiteral("</table></body></html>");
    return out;
}

LinkAction linkAction(const QUrl& url, bool autoClose)
{
    LinkAction action;
    const QString scheme = url.scheme();
    // An unlisted scheme leaves all three flags false. With `autoClose` on, "mailto" sets program
    // and close, while "https" sets only desktop.
    action.program = kOwnSchemes.contains(scheme, Qt::CaseInsensitive);
    action.desktop = kWebSchemes.contains(scheme, Qt::CaseInsensitive);
    action.close = action.program && autoClose;
    return action;
}

}  // namespace AddressCard
