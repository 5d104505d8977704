/*
 * Builds contact items from name and value pairs, runs small templates through
 * ContactCard::refillTemplate and compares the resulting HTML. The helpers entry(), fill() and
 * style() carry that path, so a test mostly holds a template and its expected text. The last two
 * tests turn to the program's own template and icons instead of made-up ones. No state is shared
 * between tests: entry() makes a new item and fill() works on a new string at each call.
 */
#include "Client/ClientEditorViews/ContactCard.h"

#include "Common/ToolbarImage.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The icon function ignores its index and returns the same red square for every entry, so these
// tests depend on neither the toolbar sheet nor the theme.
ContactCard::Style style()
{
    ContactCard::Style s;
    // The last component is below 0x10 on purpose: the output must be fffe0a, and a formatter that
    // dropped the leading zero would give fffea.
    s.background = QColor(0xff, 0xfe, 0x0a);
    s.mouseOver = QColor(0x12, 0x34, 0x56);
    s.icon = [](uint32_t) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    };
    return s;
}

// Fills an item from pairs without the caller knowing which names are built in. Names are read as
// Latin-1 and values as UTF-8, so values may hold any character.
std::shared_ptr<CApiAddressItem> entry(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
    FieldDefList user;
    for (const auto& [name, value] : fields) {
        const QString n = QString::fromLatin1(name), v = QString::fromUtf8(value);
        QString probe = QStringLiteral("?");
        // The probe tells the two sorts of name apart: if "?" is still there after the call, the
        // getter knew no such name and the pair becomes a user field.
        item->getStringFromStaticValue(n, probe);
        if (probe != QLatin1String("?"))
            item->setStringFromStaticValue(n, v);
        else
            user.push_back(CApiAddressItem::newTextField(n, v));
    }
    // The user fields are handed over in one go after the loop, also when there are none, as with
    // entry({}).
    item->setFields(user);
    return item;
}

// refillTemplate changes its string in place, so the template is copied first and the same literal
// can be used for several items.
QString fill(CApiAddressItem& item, const char* tmpl)
{
    QString html = QString::fromUtf8(tmpl);
    ContactCard::refillTemplate(html, item, style());
    return html;
}

int count(const QString& text, const char* what) { return int(text.count(QString::fromLatin1(what))); }

}  // namespace

// Unknown or unset placeholders must vanish from the page rather than stay as text, and values are
// escaped for HTML.
TEST(ContactCard, PlainNamesBlocksAndColours)
{
    // City has a value here, so the empty result for ##City## comes from the name not being a
    // placeholder and not from an empty field. FirstName is left out to cover the unset case.
    auto item = entry({{"DisplayName", "Carla & <Co>"}, {"Company", "Ruiz \"GmbH\""}, {"City", "Lund"}});
    const struct
    {
        const char* tmpl;
        const char* expected;
    } rows[] = {
        {"##DisplayName##", "Carla &amp; &lt;Co&gt;"},
        {"##Company##", "Ruiz &quot;GmbH&quot;"},
        {"##displayname##", ""},  // not a plain name in lower case, and no block
        {"##City##", ""},         // no plain name, no block
        {"##nosuch##", ""},
        {"color:###defaultcolor##;", "color:#fffe0a;"},
        {"##MouseOverColor##", "123456"},
        {"##FirstName##", ""},
    };
    // In the row with three hashes the first is the literal colour sign and the other two open the
    // placeholder, so 0xff, 0xfe, 0x0a gives #fffe0a.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tmpl);
        EXPECT_EQ(fill(*item, row.tmpl), QString::fromUtf8(row.expected));
    }
}

TEST(ContactCard, EntriesLinkThroughThePageScript)
{
    auto item = entry({{"PhoneOffice", "+49 30 1"}, {"PhoneMobile", "0171 2"}});
    const QString html = fill(*item, "##entries##");
    ASSERT_EQ(count(html, "<table"), 2);
    const qsizetype first = html.indexOf(QStringLiteral("class=\"tcontentfirst\""));
    // The closing quote belongs to the search text; without it the class tcontentfirst would match
    // as well and both searches would find the same cell.
    const qsizetype second = html.indexOf(QStringLiteral("class=\"tcontent\""));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    // The office number must come first. In its link the spaces become %20 while the plus sign
    // stays.
    EXPECT_TRUE(html.startsWith(QStringLiteral("<table align=top cellpadding=0 cellspacing=0 border=0 "
                                               "onclick=\"InvokeUrl('phone:+49%2030%201')\"")))
        << html.toStdString();
    // The visible cell shows the number as entered; only the link is encoded.
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"phone\">0171 2</td>")));
    EXPECT_EQ(count(html, "onmouseover=\"DoSwitch(this)\""), 2);
    EXPECT_EQ(count(html, "src=\"data:image/png;base64,iVBOR"), 2);
    // Qt compares a null string and an empty one as equal, so this holds for either.
    EXPECT_EQ(fill(*entry({}), "##entries##"), QString());
}

// The link stands in a single-quoted script string inside a double-quoted attribute, so neither
// kind of quote may reach it. Apostrophes are dropped, backslashes become slashes and other
// special characters are percent-encoded: 030\12 gives 030/12 and 1&2 gives 1%262.
TEST(ContactCard, LinksAreCleanedAndEncoded)
{
    const struct
    {
        const char* prefix;
        const char* value;
        const char* link;
    } rows[] = {
        {"fax:", "030\\12", "fax:030/12"},
        {"phone:", "O'Neil 1", "phone:ONeil%201"},
        {"mailto:", "a@x.example", "mailto:a@x.example"},
        {"sms:", "1\");alert(1);//<", "sms:1%22%29%3Balert%281%29%3B//%3C"},
        {"phone:", "1&2", "phone:1%262"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ContactCard::entryLink(QString::fromLatin1(row.prefix), QString::fromUtf8(row.value)),
                  QString::fromLatin1(row.link));
    }
    // The shown value keeps the apostrophe.
    const QString html = fill(*entry({{"FaxNumber", "O'Neil\\2"}}), "##entries##");
    EXPECT_TRUE(html.contains(QStringLiteral("InvokeUrl('fax:ONeil/2')"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"fax\">O'Neil\\2</td>"))) << html.toStdString();
}

// addr_home is filled from the fields without a prefix, addr_private from those starting with
// Home. A zip code alone makes no block, but a city, a street or a country does. Block names work
// in either case.
TEST(ContactCard, AddressBlocks)
{
    const struct
    {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> fields;
        const char* tmpl;
        bool block;
    } rows[] = {
        {"zip code alone", {{"ZipCode", "22100"}}, "##addr_home##", false},
        {"business city", {{"ZipCode", "22100"}, {"City", "Lund"}}, "##addr_home##", true},
        {"business street only", {{"Street", "Main 1"}}, "##ADDR_HOME##", true},
        {"home country", {{"HomeCountry", "SE"}}, "##addr_private##", true},
        {"home zip alone", {{"HomeZip", "1"}}, "##addr_private##", false},
        {"business is not home", {{"City", "Lund"}}, "##addr_private##", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = entry(row.fields);
        const QString html = fill(*item, row.tmpl);
        EXPECT_EQ(html.startsWith(QStringLiteral("<table width=\"97%\"")), row.block) << html.toStdString();
        // A failed startsWith would also accept other markup, so the rows without a block must
        // come out empty.
        if (!row.block) {
            EXPECT_TRUE(html.isEmpty());
        }
    }
    // Zip code and city share one cell, joined by a space and escaped; the space inside the zip
    // code survives.
    const QString html = fill(*entry({{"ZipCode", "221 00"}, {"City", "<Lund>"}}), "##addr_home##");
    EXPECT_TRUE(html.contains(QStringLiteral(">221 00 &lt;Lund&gt;</td>"))) << html.toStdString();
}

TEST(ContactCard, RowsAndBirthdayFallback)
{
    auto item = entry({{"Manager", "Bo"}});
    EXPECT_EQ(fill(*item, "##manager##"), QStringLiteral("<tr><td class=\"lcontent\">Bo</td><td class=\"rcontent\">Manager</td></tr>"));
    // Without a value the whole row goes, label included.
    EXPECT_EQ(fill(*item, "##spouse##"), QString());
    EXPECT_EQ(fill(*item, "##birthday##"), QString());
    // The same item is filled before and after this call, so the new row can only come from the
    // text set here.
    item->setBirthday(QStringLiteral("01.02.1980"));
    EXPECT_TRUE(fill(*item, "##birthday##").contains(QStringLiteral(">01.02.1980</td>")));
}

TEST(ContactCard, Notes)
{
    auto item = entry({});
    // The text is set through the object that copyFormattedNotes() returns and must show in the
    // next fill. Each CR LF pair becomes one <BR>, and the rest is escaped.
    item->copyFormattedNotes()->setPlainText(QStringLiteral("one\r\ntwo <b>\r\nthree"));
    EXPECT_EQ(fill(*item, "##NOTES##"), QStringLiteral("one<BR>two &lt;b&gt;<BR>three"));
    // HTML notes keep their markup, but only the inside of the body is taken over, since the card
    // is a page of its own.
    item->copyFormattedNotes()->setHtmlText(QStringLiteral("<html><body><i>hi</i></body></html>"));
    EXPECT_EQ(fill(*item, "##notes##"), QStringLiteral("<i>hi</i>"));
}

TEST(ContactCard, NameBlockIsEscapedAndValuesAreNotExpandedAgain)
{
    auto item = entry({{"Company", "A&B"}});
    item->setDisplayName(QStringLiteral("<script>x</script>"));
    const QString top = fill(*item, "##topcontent##");
    EXPECT_TRUE(top.contains(QStringLiteral("<td class=\"name\">&lt;script&gt;x&lt;/script&gt;</td>"))) << top.toStdString();
    EXPECT_TRUE(top.contains(QStringLiteral("<td class=\"deftext\">A&amp;B</td>")));
    // The value looks like its own placeholder. If inserted text were scanned again, it would be
    // replaced once more instead of coming out unchanged.
    auto loop = entry({{"DisplayName", "##DisplayName##"}});
    EXPECT_EQ(fill(*loop, "[##DisplayName##]"), QStringLiteral("[##DisplayName##]"));
}

TEST(ContactCard, ProgramTemplateFillsCompletely)
{
    QString html = ContactCard::loadTemplate();
    // An empty page would pass the check for leftover placeholders, so the test stops here if
    // nothing was loaded.
    ASSERT_FALSE(html.isEmpty());
    auto item = entry({{"DisplayName", "Carla"}, {"PhoneOffice", "1"}});
    ContactCard::refillTemplate(html, *item, style());
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("##[A-Za-z_]+##"))));
    EXPECT_TRUE(html.contains(QStringLiteral("background: #fffe0a;")));
    EXPECT_TRUE(html.contains(QStringLiteral("InvokeUrl('phone:1')")));
}

TEST(ContactCard, TelephoneEntriesTakeTheThemesIcons)
{
    const ContactCard::Style program = ContactCard::programStyle();
    // Office, private, in-house, mobile and pager: cells the toolbar sheet lacks.
    for (const uint32_t index : {335u, 336u, 337u, 287u}) {
        SCOPED_TRACE(index);
        const QImage icon = program.icon(index);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(16, 16));
        // QImage also compares the pixel format, so both sides are converted first; otherwise two
        // equal pictures stored differently would count as different.
        EXPECT_NE(icon.convertToFormat(QImage::Format_ARGB32),
                  CImageToolbar::newToolbarImageFromIndex(index).convertToFormat(QImage::Format_ARGB32));
        int opaque = 0;
        // Counts pixels that are more than half opaque, out of 256 in a 16 by 16 icon.
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                opaque += qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20);  // a drawn picture, not a few dots
    }
    // The other entries keep the sheet's pictures.
    EXPECT_EQ(program.icon(72).convertToFormat(QImage::Format_ARGB32),
              CImageToolbar::newToolbarImageFromIndex(72).convertToFormat(QImage::Format_ARGB32));
}
