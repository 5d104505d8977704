/*
 * Fills print templates from items built in memory and compares the resulting HTML with the exact
 * text expected. The placeholder tests go through filled(), which hands an item and a template to
 * CPrint and returns the rewritten string; mail() and card() supply the usual items. Together they
 * pin down which names are known, how values are escaped, and that inserted values are not scanned
 * for markers again. Two further tests check which template file is chosen, once from an item type
 * and once from the packed bits of a list record. No server or window is involved.
 */
#include "Client/ClientEditorViews/PrintTemplate.h"

#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<CApiMailItem> mail(const QString& subject, const QString& plainBody = {})
{
    auto item = std::make_shared<CApiMailItem>(nullptr, nullptr);
    item->setSubject(subject);
    // The default argument is a null string, which leaves the body untouched; an empty but
    // non-null string would still be set as the body.
    if (!plainBody.isNull())
        item->copyBodyText()->setPlainText(plainBody);
    return item;
}

// The display name holds angle brackets so that a row printing it also proves escaping, and the
// two cities differ, so reading the wrong field gives Lund where Malmo is expected or the reverse.
std::shared_ptr<CApiAddressItem> card()
{
    auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
    item->setStringFromStaticValue(QStringLiteral("DisplayName"), QStringLiteral("Carla <Ruiz>"));
    item->setEMail(QStringLiteral("carla@x.example"));
    item->setAltEMail(QStringLiteral("alt@x.example"));
    item->setCity(QStringLiteral("Lund"));
    item->setFields({CApiAddressItem::newTextField(QStringLiteral("HomeCity"), QStringLiteral("Malmo"))});
    return item;
}

QString filled(const std::shared_ptr<CApiBaseObject>& item, const char* tmpl)
{
    // doParse rewrites the string it is given, so each call works on a fresh copy of the template.
    // The CPrint is new as well, so no state can pass from one row to the next.
    QString html = QString::fromUtf8(tmpl);
    CPrint print;
    print.doParse(item, html);
    return html;
}

}  // namespace

TEST(PrintTemplate, PlaceholdersOfAMail)
{
    // A marker needs a name and a closing "##". In "###SUBJECT##" the first "#" stays text and the
    // other two open the marker; "a####b" has no name between its marks and is left alone, as is a
    // marker that is never closed. An unknown name, by contrast, is removed together with its
    // marks.
    const struct
    {
        const char* tmpl;
        const char* expected;
    } rows[] = {
        {"<b>##SUBJECT##</b>", "<b>Offer</b>"},
        {"##subject##", "Offer"},
        {"###SUBJECT##", "#Offer"},
        {"a####b", "a####b"},
        {"x##NOSUCHNAME##y", "xy"},
        {"##SUBJECTLINE##", "Offer"},  // a name runs every row it begins with
        {"##HomeCity##", ""},          // an address field on a mail print yields nothing
        {"##ATTACHCOUNT##|##ATTACHMENTS##|", "0||"},
        {"##CCADDRESSES##.##VoiceBox##", "."},
        {"open ##SUBJECT", "open ##SUBJECT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tmpl);
        EXPECT_EQ(filled(mail(QStringLiteral("Offer")), row.tmpl), QString::fromUtf8(row.expected));
    }
}

TEST(PrintTemplate, PlaceholdersOfAnAddressCard)
{
    // "EMAILADDRESS2" also begins with "EMAILADDRESS", so both rows run, and the second value must
    // replace the first; appending would print both addresses. On a card the subject is the
    // display name, and a body marker leaves nothing behind.
    const struct
    {
        const char* tmpl;
        const char* expected;
    } rows[] = {
        {"##SUBJECT##", "Carla &lt;Ruiz&gt;"},
        {"##HomeCity##", "Malmo"},
        {"##CITY##", "Lund"},
        {"##EMAILADDRESS##", "carla@x.example"},
        {"##EMAILADDRESS2##", "alt@x.example"},  // the last matching row wins
        {"##AltEMail##", "alt@x.example"},
        {"##BODYTEXT##", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tmpl);
        EXPECT_EQ(filled(card(), row.tmpl), QString::fromUtf8(row.expected));
    }
}

TEST(PrintTemplate, ValuesAreEscapedAndNeverExpandedAgain)
{
    const struct
    {
        const char* subject;
        const char* expected;
    } rows[] = {
        {"##SUBJECT##", "[##SUBJECT##]"},
        {"a ##BODYTEXT## b", "[a ##BODYTEXT## b]"},
        {"<script>alert(\"x\")</script> & co", "[&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co]"},
        {"##SUB", "[##SUB]"},  // half a marker in a value does not join the template's next one
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.subject);
        EXPECT_EQ(filled(mail(QString::fromUtf8(row.subject)), "[##SUBJECT##]"), QString::fromUtf8(row.expected));
    }
    // The value "##SUB" is followed in the template by "JECT##", so the output happens to spell a
    // whole marker. It must stay as text: a second pass over the output would expand it again.
    EXPECT_EQ(filled(mail(QStringLiteral("##SUB")), "##SUBJECT##JECT##"), QStringLiteral("##SUBJECT##"));
}

TEST(PrintTemplate, PlainBodyPrintsAsText)
{
    // The tab becomes eight non-breaking spaces whatever its column: "a<b>&c" is six characters
    // long, so filling up to a tab stop of eight would give only two. The "\r\n" pair yields a
    // single <br>.
    const QString body = QStringLiteral("a<b>&c\td\r\nnext");
    EXPECT_EQ(filled(mail(QStringLiteral("s"), body), "##BODYTEXT##"),
              QStringLiteral("a&lt;b&gt;&amp;c&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;d<br>next"));
}

TEST(PrintTemplate, HtmlBodyPrintsItsBodyPart)
{
    // Only what stands between the body tags is printed, so the title is dropped, and the markup
    // goes in unescaped, unlike a plain body.
    auto item = mail(QStringLiteral("s"));
    item->copyBodyText()->setHtmlText(QStringLiteral("<html><head><title>t</title></head><body><p>Hi</p></body></html>"));
    EXPECT_EQ(filled(item, "[##BODYTEXT##]"), QStringLiteral("[<p>Hi</p>]"));
}

TEST(PrintTemplate, AttachmentTableEscapesNames)
{
    auto item = mail(QStringLiteral("s"));
    auto list = item->copyAttachments();
    auto a = std::make_shared<CApiAttachment>(list, nullptr);
    a->setData(QStringLiteral("/tmp/<x>.txt"), {}, 0, 2048, 0, CApiAttachment::kNew);
    list->addAttachmentsFromArray({a});
    EXPECT_EQ(filled(item, "##ATTACHCOUNT##"), QStringLiteral("1"));
    const QString table = filled(item, "##ATTACHMENTS##");
    EXPECT_TRUE(table.startsWith(QStringLiteral("<table cols=3"))) << table.toStdString();
    // The leading ">" pins the start of the cell: the name is shown without its "/tmp/" folder.
    // The 2048 bytes appear as 2048 / 1024 = 2.00 KB.
    EXPECT_TRUE(table.contains(QStringLiteral(">&lt;x&gt;.txt</td>"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("2.00 KB"))) << table.toStdString();
    EXPECT_TRUE(table.endsWith(QStringLiteral("</table>\r\n")));
}

TEST(PrintTemplate, TemplatesByItemType)
{
    const struct
    {
        int32_t type;
        const char* file;
    } rows[] = {{ITEMTYPE_ADDRESS, "ADDRESS.PRN"}, {ITEMTYPE_MAIL, "EMAIL.PRN"},      {ITEMTYPE_EXT_DOC_13, "EMAIL.PRN"},
                {ITEMTYPE_EXT_DOC_12, "EMAIL.PRN"}, {ITEMTYPE_APPOINTMENT, "APPOINT.PRN"}, {ITEMTYPE_TASK, "TASK.PRN"},
                {ITEMTYPE_FAX, ""},                {ITEMTYPE_SMS, ""},                   {ITEMTYPE_VOICE, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const QString file = PrintTemplate::templateForItemType(row.type);
        EXPECT_EQ(file, QString::fromLatin1(row.file));
        // An empty name means that the type has no print template, so there is nothing to load.
        // For the others, finding "##" shows that the file was really read and holds markers.
        if (!file.isEmpty()) {
            EXPECT_TRUE(PrintTemplate::loadTemplate(file).contains(QStringLiteral("##"))) << row.file;
        }
    }
}

TEST(PrintTemplate, TemplatesByListRecord)
{
    // Flags and record type are weighed along with the kind. A fax has no template, yet with bit
    // 28 set it prints as an appointment; an e-mail loses its template when bit 18 is set or when
    // the record type is 9 instead of 34.
    const struct
    {
        const char* name;
        uint32_t flags;
        uint16_t kind;
        uint8_t extDocType;
        uint32_t recordType;
        const char* file;
    } rows[] = {
        {"e-mail", 0, SR_KIND_EMAIL, 0, 34, "EMAIL.PRN"},
        {"address", 0, SR_KIND_ADDRESS, 0, 34, "ADDRESS.PRN"},
        {"task", 0, SR_KIND_EXTENDED, SR_EXT_TASK, 34, "TASK.PRN"},
        {"link", 0, SR_KIND_EXTENDED, SR_EXT_LINK, 34, ""},
        {"calendar flag wins", 1u << 28, SR_KIND_FAX, 0, 34, "APPOINT.PRN"},
        {"bit 18", 1u << 18, SR_KIND_EMAIL, 0, 34, ""},
        {"fax", 0, SR_KIND_FAX, 0, 34, ""},
        {"SMS", 0, SR_KIND_SMS, 0, 34, ""},
        {"job record", 0, SR_KIND_EMAIL, 0, 9, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TSendRec record;
        record.setFlags(row.flags);
        // The kind sits in the top four bits of the 16-bit options, hence the shift by 12.
        record.setOptions(uint16_t(row.kind << 12));
        record.set_ExtDocType(row.extDocType);
        EXPECT_EQ(PrintTemplate::templateForRecord(record, row.recordType), QString::fromLatin1(row.file));
    }
}

TEST(PrintTemplate, AnAppointmentPrintsItsRecurrenceInWordsAndNothingWhenItDoesNotRecur)
{
    // The zone is fixed before the local start time is built, so the printed hours do not depend
    // on the machine. 5400 seconds are 90 minutes, which turns 10:00 into the 11:30 expected
    // below.
    LocalZoneScope zone("CET");
    const QDateTime start(QDate(2026, 3, 13), QTime(10, 0), Qt::LocalTime);
    auto appointment = std::make_shared<CApiCalendarItem>(nullptr, nullptr);
    appointment->setSubject(QStringLiteral("Stand-up <daily>"));
    appointment->setStartTime(start);
    appointment->setStopTime(start.addSecs(5400));
    EXPECT_EQ(filled(appointment, "[##RECURRENCE##]"), QStringLiteral("[]"));

    // Nothing hands the rule back to the appointment, yet isRecurring() must be true afterwards:
    // edits made through the returned object have to reach the appointment itself.
    std::unique_ptr<CRecurrencePattern> rule = appointment->copyRecurrencePattern();
    rule->setRecurrenceType(RECUR_DAILY);
    rule->setInterval(1);
    ASSERT_TRUE(appointment->isRecurring());
    EXPECT_EQ(filled(appointment, "[##RECURRENCE##]"),
              QStringLiteral("[every 1 day(s) effective 13.03.2026 from 10:00 to 11:30 with no end date.]"));
}
