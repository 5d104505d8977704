/*
 * Fills the HTML template of an address card by replacing its named placeholders with values of
 * one address item. refillTemplate hands each name to valueOf, which first tries the plain fields
 * and then the named blocks; the blocks are built by the helpers at the top, and those return an
 * empty string when there is nothing to show. The colours and pictures come from a Style.
 * programStyle renders the pictures beforehand on the GUI thread, so that the filling itself
 * touches no icon theme and can run on a worker.
 */
#include "Client/ClientEditorViews/ContactCard.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageText.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QStandardPaths>
#include <QPalette>
#include <QUrl>

namespace ContactCard {

namespace {

using PrintTemplate::escapeHtml;

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// The result of the read is not passed on; callers take an empty string to mean that the entry has
// no such value.
QString field(CApiAddressItem& item, const char* name)
{
    QString out;
    item.getStringFromValue(QString::fromLatin1(name), out);
    return out;
}

// Placeholders answered directly with the field of the same name. They are matched with case,
// unlike the block names in valueOf.
constexpr const char* kPlainFields[] = {"DisplayName", "Salutation", "Company", "Country", "LastName",
                                        "FirstName",   "ZipCode",    "Street",  "Title",   "WebSite"};

struct Entry
{
    const char* field;
    uint32_t image;
    const char* caption;
    const char* cellId;
    const char* prefix;
};

// The order here is the order on the card. A row with a new image number needs no other
// registration for its picture, since programStyle walks this table too.
constexpr Entry kEntries[] = {
    {"PhoneOffice", 335, "IDS_CALL_OFFICE", "phone", "phone:"},
    {"PhoneOffice2", 335, "IDS_CALL_OFFICE", "phone", "phone:"},
    {"PhonePrivate", 336, "IDS_CALL_PRIVATE", "phone", "phone:"},
    {"PhonePrivate2", 336, "IDS_CALL_PRIVATE", "phone", "phone:"},
    {"PhoneMobile", 287, "IDS_CALL_MOBILE", "phone", "phone:"},
    {"LocalExtension", 337, "IDS_CALL_INHOUSE", "phone", "phone:"},
    {"EMail", 72, "IDS_SEND_EMAIL", "eMai@", "mailto:"},
    {"AltEMail", 72, "IDS_SEND_EMAIL", "eMai@", "mailto:"},
    {"eMail3", 72, "IDS_SEND_EMAIL", "eMai@", "mailto:"},
    {"SMSNumber", 75, "IDS_SEND_SMS", "sms", "sms:"},
    {"PhonePager", 287, "IDS_CALL_PAGER", "sms", "sms:"},
    {"FaxNumber", 73, "IDS_SEND_FAX_BUSINESS", "fax", "fax:"},
    {"AltFaxNumber", 73, "IDS_SEND_FAX_PRIVATE", "fax", "fax:"},
    {"FaxOther", 73, "IDS_SEND_FAX_OTHER", "fax", "fax:"},
};

// The table is written even when name and company are both empty. Both values go into a single arg
// call, which replaces the markers in one pass, so a "%2" inside a name is not taken for a marker.
QString topContent(CApiAddressItem& item)
{
    QString name, company;
    item.getDisplayName(name);
    if (name.isEmpty())
        item.getStringFromStaticValue(QStringLiteral("DisplayName"), name);
    item.getCompany(company);
    return QStringLiteral("<table border=0 cellpadding=0 cellspacing=0 class=\"tcontentfirst\" style=\"margin-bottom:10px;\">"
                          "<tr><td class=\"name\">%1</td></tr><tr><td class=\"deftext\">%2</td></tr></table>")
        .arg(escapeHtml(name), escapeHtml(company));
}

// Builds one small table for each field that has a value, with its icon, caption and link.
QString entries(CApiAddressItem& item, const Style& style)
{
    QString out;
    bool first = true;
    for (const Entry& e : kEntries) {
        const QString value = field(item, e.field);
        if (value.isEmpty())
            continue;
        // A style without an icon function, or without this picture, still gives the row; only its
        // image data stays empty.
        const QImage icon = style.icon ? style.icon(e.image) : QImage();
        // The link passes two stages: entryLink first removes what could end the script string in
        // the single quotes, then escapeHtml fits the result into the attribute around it.
        out += QStringLiteral("<table align=top cellpadding=0 cellspacing=0 border=0 onclick=\"InvokeUrl('%1')\" "
                              "class=\"%2\" onmouseover=\"DoSwitch(this)\" onmouseout=\"DoSwitch(this)\">"
                              "<tr><td rowspan=2 class=\"icontent\"><img src=\"data:image/png;base64,%3\" width=16 "
                              "height=16 border=0></td><td class=\"acontent\">%4</td></tr>"
                              "<tr><td class=\"content\" id=\"%5\">%6</td></tr></table>")
                   .arg(escapeHtml(entryLink(QString::fromLatin1(e.prefix), value)),
                        first ? QStringLiteral("tcontentfirst") : QStringLiteral("tcontent"),
                        icon.isNull() ? QString() : ImageCustom::base64EncodedString(icon), escapeHtml(text(e.caption)),
                        escapeHtml(QString::fromLatin1(e.cellId)), escapeHtml(value));
        // Cleared only after a row was written, so the first entry shown gets the "tcontentfirst"
        // class even if earlier fields of the table were empty.
        first = false;
    }
    return out;
}

QString picture(CApiAddressItem& item)
{
    QString path;
    item.getPicture(path);
    if (path.isEmpty())
        return {};
    // Separators and the drive colon stay readable while other special characters are encoded:
    // "C:\a b.png" becomes "C:\a%20b.png". The result is plain ASCII, so reading it back as
    // Latin-1 loses nothing.
    const QByteArray encoded = QUrl::toPercentEncoding(path, "/\\$:.-_~");
    return QStringLiteral("<IMG src=\"qvise-0tx:%1\" height=136 ALIGN=Right>").arg(escapeHtml(QString::fromLatin1(encoded)));
}

// Formatted notes win over plain ones. Once there is HTML, a failed extraction of its body gives
// an empty block and does not fall back to the plain text.
QString notes(CApiAddressItem& item)
{
    const std::shared_ptr<CApiFormattedText> formatted = item.copyFormattedNotes();
    if (!formatted)
        return {};
    QString html;
    formatted->getHtmlText(html);
    if (!html.isEmpty()) {
        QString body;
        return HTMLBodyTextOnly(html, body) ? body : QString();
    }
    QString plain;
    formatted->getPlainText(plain);
    // One break per line, whichever line ends the notes were written with.
    plain.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Escaping has to come before the breaks are put in, or the BR tags themselves would be
    // escaped and shown as text.
    return escapeHtml(plain).replace(QLatin1Char('\n'), QLatin1StringView("<BR>"));
}

QString postal(CApiAddressItem& item, bool usePrivate)
{
    const QString street = field(item, usePrivate ? "HomeStreet" : "Street");
    const QString zip = field(item, usePrivate ? "HomeZip" : "ZipCode");
    const QString city = field(item, usePrivate ? "HomeCity" : "City");
    const QString country = field(item, usePrivate ? "HomeCountry" : "Country");
    // A zip code alone does not make an address block; street, city or country must be present.
    if (country.isEmpty() && city.isEmpty() && street.isEmpty())
        return {};
    return QStringLiteral("<table width=\"97%\" style=\"margin:5px;margin-bottom:10px;\">"
                          "<tr><td width=\"50%\" class=\"lcontent\">%1</td><td width=\"50%\" class=\"rcontent\">%2</td></tr>"
                          "<tr><td colspan=2 class=\"lcontent\">%3 %4</td></tr>"
                          "<tr><td colspan=2 class=\"lcontent\">%5</td></tr></table>")
        .arg(escapeHtml(street), escapeHtml(text(usePrivate ? "IDS_ADDR_HOME" : "IDS_ADDR_OFFICE")), escapeHtml(zip),
             escapeHtml(city), escapeHtml(country));
}

// Gives a bare table row, so the placeholder has to stand inside a table of the template. An empty
// value drops the caption along with it.
QString fieldRow(const QString& value, const char* caption)
{
    if (value.isEmpty())
        return {};
    return QStringLiteral("<tr><td class=\"lcontent\">%1</td><td class=\"rcontent\">%2</td></tr>")
        .arg(escapeHtml(value), escapeHtml(text(caption)));
}

QString dateRow(CApiAddressItem& item, const char* name, const char* caption)
{
    QString value = field(item, name);
    // Only the birthday has a second source; any other date that is empty simply gives no row.
    if (value.isEmpty() && QLatin1StringView(name) == QLatin1StringView("BirthDayDate"))
        item.getBirthday(value);
    return fieldRow(value, caption);
}

}  // namespace

namespace {

// The picture of an entry: the toolbar sheet has no cells for the telephone entries, so those come
// from the desktop's icon theme (or, without one, from the theme the sheets are drawn from).
QImage entryIcon(uint32_t index)
{
    struct Themed
    {
        uint32_t index;
        const char* names[2];
    };
    // The names of each entry are in order of preference.
    static const Themed kThemed[] = {
        {335, {"call-start", "phone"}},             // office
        {336, {"akonadi-phone-home", "user-home"}},  // private
        {337, {"phone", "call-start"}},             // in-house extension
        {287, {"smartphone", "phone"}},             // mobile and pager
    };
    for (const Themed& themed : kThemed) {
        if (themed.index != index)
            continue;
        // Each name is tried in the current theme and then among the Breeze files before the next
        // name gets its turn. For 335 a Breeze "call-start" therefore wins over a "phone" of the
        // desktop's theme.
        for (const char* name : themed.names) {
            QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
            if (icon.isNull())
                for (const char* context : {"actions", "devices", "places"}) {
                    const QString file = QStandardPaths::locate(
                        QStandardPaths::GenericDataLocation,
                        QStringLiteral("icons/breeze/%1/16/%2.svg").arg(QLatin1String(context), QLatin1String(name)));
                    if (!file.isEmpty()) {
                        icon = QIcon(file);
                        break;
                    }
                }
            if (!icon.isNull())
                return icon.pixmap(16, 16).toImage();
        }
    }
    // Reached for the numbers not in the table, such as 72, 73 and 75, and also when no themed
    // picture was found.
    return CImageToolbar::newToolbarImageFromIndex(index);
}

}  // namespace

Style programStyle()
{
    Style style;
    style.background = QApplication::palette().color(QPalette::Base);
    style.mouseOver = ColorCustom::layoutSelectionInactive();
    QHash<uint32_t, QImage> icons;
    // Several entries share a picture, so each number is rendered once: the 14 rows need 7
    // pictures.
    for (const Entry& e : kEntries)
        if (!icons.contains(e.image))
            icons.insert(e.image, entryIcon(e.image));
    // The function owns its copy of the pictures, so it stays valid after this call. An unknown
    // number gives a null image.
    style.icon = [icons](uint32_t index) { return icons.value(index); };
    return style;
}

// Returned by reference so that the maker of the view can assign it. Check it before the call,
// since calling an empty std::function throws.
std::function<IContactCardView*(QWidget* parent)>& viewFactory()
{
    static std::function<IContactCardView*(QWidget* parent)> factory;
    return factory;
}

QString loadTemplate() { return PrintTemplate::loadTemplate(QStringLiteral("Address_Template.htm")); }

// Has no leading "#" and drops the alpha value: red 255, green 128, blue 0 gives "ff8000".
QString colorHex(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return QStringLiteral("%1%2%3")
        .arg(rgb.red(), 2, 16, QLatin1Char('0'))
        .arg(rgb.green(), 2, 16, QLatin1Char('0'))
        .arg(rgb.blue(), 2, 16, QLatin1Char('0'));
}

// The replacements work on the raw value, because after encoding a backslash would already be
// "%5C". The prefix is not encoded: "phone:" with "+49 30\12" gives "phone:+49%2030/12".
QString entryLink(const QString& prefix, const QString& value)
{
    QString cleaned = value;
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    cleaned.remove(QLatin1Char('\''));
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(cleaned, "@+/.-_~"));
}

// A name that is not known gives an empty string.
QString valueOf(const QString& name, CApiAddressItem& item, const Style& style)
{
    for (const char* plain : kPlainFields) {
        if (name != QLatin1StringView(plain))
            continue;
        QString value;
        item.getStringFromStaticValue(name, value);
        if (!value.isEmpty())
            return escapeHtml(value);
        // No block shares a name with a plain field, so an empty field runs through the
        // comparisons below and ends as an empty string.
        break;
    }
    const auto is = [&name](const char* block) { return name.compare(QLatin1StringView(block), Qt::CaseInsensitive) == 0; };
    if (is("addrgraphic"))
        return picture(item);
    if (is("notes"))
        return notes(item);
    if (is("topcontent"))
        return topContent(item);
    if (is("entries"))
        return entries(item, style);
    if (is("addr_private"))
        return postal(item, true);
    if (is("addr_home"))
        return postal(item, false);
    if (is("birthday"))
        return dateRow(item, "BirthDayDate", "IDS_ADDR_DAYOFBIRTH");
    if (is("anniversary"))
        return dateRow(item, "AnniversaryDate", "IDS_ADDR_ANNIVERSARY");
    if (is("licenseplateno"))
        return fieldRow(field(item, "LicensePlateNumber"), "IDS_ADDR_LICENSEPLATE");
    if (is("manager"))
        return fieldRow(field(item, "Manager"), "IDS_ADDR_MANAGER");
    if (is("assistent"))
        return fieldRow(field(item, "Assistant"), "IDS_ADDR_ASSISTANT");
    if (is("spouse"))
        return fieldRow(field(item, "SpouseName"), "IDS_ADDR_SPOUSE");
    if (is("defaultcolor"))
        return colorHex(style.background);
    if (is("mouseovercolor"))
        return colorHex(style.mouseOver);
    return {};
}

// The item is read during the whole fill, so no other thread may change it meanwhile.
void refillTemplate(QString& html, CApiAddressItem& item, const Style& style)
{
    PrintTemplate::refill(html, [&](const QString& name) { return valueOf(name, item, style); });
}

}  // namespace ContactCard
