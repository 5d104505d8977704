// What the composer decides when it opens: start flags, subjects, the reply-all question, plain
// reply bodies, template directives and the status report's subject.
#include "Client/Composer/ComposerOpening.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/TemplateInfo.h"
#include "Common/LocalizationUtil.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"

#include <gtest/gtest.h>

#include <QCheckBox>

// Checks the decisions taken while a composer opens, mostly as tables of input and expected
// result. A start kind is turned into flags, and its edit type then selects how the subject and
// the plain body are built. The reply-all cases share a fixture, because they depend on a stored
// setting and on scripted answers to a modal box, and both outlive a single call. The last tests
// cover template directives, the field a template focuses and the subject of a status report.
TEST(ComposerOpening, StartFlags)
{
    using namespace ComposerEditType;
    const struct
    {
        ComposerStart start;
        // Fax, voice and status report starts all use the edit type Forward but without the added
        // header. The edit type alone therefore cannot tell them from a plain forward; addHeader
        // does.
        ComposerStartFlags flags;
    } rows[] = {
        {ComposerStart::New, {New, false, false, false, true}},
        {ComposerStart::Open, {Open, false, false, false, false}},
        {ComposerStart::Reply, {Reply, true, true, false, false}},
        {ComposerStart::ReplyAll, {ReplyAll, true, true, false, false}},
        {ComposerStart::Forward, {Forward, true, false, true, false}},
        {ComposerStart::ForwardFax, {Forward, false, false, true, false}},
        {ComposerStart::ForwardVoice, {Forward, false, false, true, false}},
        {ComposerStart::StatusReport, {Forward, false, false, true, false}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.start));
        const ComposerStartFlags f = composerStartFlags(r.start);
        EXPECT_EQ(f.editType, r.flags.editType);
        EXPECT_EQ(f.addHeader, r.flags.addHeader);
        EXPECT_EQ(f.isReply, r.flags.isReply);
        EXPECT_EQ(f.isForward, r.flags.isForward);
        EXPECT_EQ(f.isNew, r.flags.isNew);
    }
}

TEST(ComposerOpening, SubjectsFoldTheirPrefixes)
{
    using namespace ComposerEditType;
    const struct
    {
        int32_t editType;
        const char* subject;
        // The new prefix is counted together with those already there: "Re: Re: Angebot" holds
        // two, the reply makes three, giving "Re-3:". "AW:" counts as a reply prefix too, so one
        // of them becomes "Re-2:". Open leaves the subject as it is, and New gives an empty one
        // whatever was passed in.
        const char* expected;
    } rows[] = {
        {Reply, "Angebot", "Re: Angebot"},
        {ReplyAll, "Re: Re: Angebot", "Re-3: Angebot"},
        {Reply, "AW: Angebot", "Re-2: Angebot"},
        {Forward, "Angebot", "Fw: Angebot"},
        {Forward, "Fw: Angebot", "Fw-2: Angebot"},
        {Open, "Re: Angebot", "Re: Angebot"},
        {New, "Angebot", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.editType << " " << r.subject);
        EXPECT_EQ(composerSubjectFor(r.editType, QString::fromUtf8(r.subject)), QString::fromUtf8(r.expected));
    }
}

namespace {

class ReplyAllQuestion : public testing::Test
{
protected:
    void SetUp() override
    {
        // The setting lives in the profile, outside the test, so its value is kept here for
        // TearDown to put back. Writing 1 makes each test start with the question switched on.
        m_Saved = GetProfileInt32("Settings", "QueryReplyAll", 1);
        WriteProfileInt32("Settings", "QueryReplyAll", 1);
    }
    void TearDown() override
    {
        // An answer that was queued but not used would otherwise be taken by the next modal box,
        // possibly in another test.
        ModalLoop::clearAnswers();
        WriteProfileInt32("Settings", "QueryReplyAll", m_Saved);
    }
    // Raised by the scripted answers, so it counts the boxes that really ran.
    int m_Boxes = 0;
    int32_t m_Saved = 1;
};

}  // namespace

TEST_F(ReplyAllQuestion, OneAddressOpensWithoutAQuestion)
{
    int32_t type = ComposerEditType::Reply;
    // The type goes in by reference and comes back as the decision. A single address leaves
    // nothing to choose, so Reply stays and the composer opens.
    EXPECT_TRUE(checkShouldContinueReplyAll(1, type));
    EXPECT_EQ(type, ComposerEditType::Reply);
    EXPECT_EQ(m_Boxes, 0);
    // A null item selects the overload for mail items and means that no composer is opened.
    EXPECT_FALSE(checkShouldContinueReplyAll(nullptr, type));
}

TEST_F(ReplyAllQuestion, TwoAddressesAsk)
{
    const struct
    {
        int answer;
        bool tick;
        bool opens;
        int32_t type;
        // OK keeps Reply, No turns it into ReplyAll, and Cancel returns false with the type
        // untouched. The setting falls to 0 only in the row where the box is ticked.
        int32_t queryAfter;
    } rows[] = {
        {DialogResult::OK, false, true, ComposerEditType::Reply, 1},
        {DialogResult::No, false, true, ComposerEditType::ReplyAll, 1},
        {DialogResult::No, true, true, ComposerEditType::ReplyAll, 0},
        {DialogResult::Cancel, false, false, ComposerEditType::Reply, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.answer << " tick " << r.tick);
        // The row with the tick leaves 0 behind, which would silence the question in the row after
        // it.
        WriteProfileInt32("Settings", "QueryReplyAll", 1);
        m_Boxes = 0;
        // The answer has to be queued before the call, since the check blocks in the modal loop
        // until the handler stops it. Capturing by reference is fine because the handler runs
        // within the same pass of the loop.
        ModalLoop::answerNextWith([&](QWidget* window) {
            ++m_Boxes;
            auto* view = window->findChild<CCheckMessageBoxView*>();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->checkButton()->text(), LocalizationUtil::localizeString(QStringLiteral("IDS_DONOT_DISPLAY_AGAIN")));
            // The tick must come before the stop, as the check button is read once the box has
            // ended.
            if (r.tick)
                view->checkButton()->click();
            ModalLoop::stop(window, r.answer);
        });
        int32_t type = ComposerEditType::Reply;
        EXPECT_EQ(checkShouldContinueReplyAll(2, type), r.opens);
        EXPECT_EQ(m_Boxes, 1);
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(GetProfileInt32("Settings", "QueryReplyAll", 1), r.queryAfter);
    }
    // Once switched off, no more questions.
    WriteProfileInt32("Settings", "QueryReplyAll", 0);
    m_Boxes = 0;
    int32_t type = ComposerEditType::Reply;
    // With the question off even five addresses open at once, and the type stays as the caller
    // passed it. The earlier choice of ReplyAll is not remembered.
    EXPECT_TRUE(checkShouldContinueReplyAll(5, type));
    EXPECT_EQ(m_Boxes, 0);
    EXPECT_EQ(type, ComposerEditType::Reply);
}

TEST_F(ReplyAllQuestion, AddressesOfToAndCcCountTogether)
{
    for (const bool withCc : {false, true}) {
        SCOPED_TRACE(withCc);
        CApiMailItem item(nullptr, nullptr);
        item.copyRecipients()->addByMailAddress(QStringLiteral("anna@example.org"), QStringLiteral("Anna"));
        // One To address alone stays below the limit; one To and one Cc address make two and bring
        // up the box.
        if (withCc)
            item.copyCC()->addByMailAddress(QStringLiteral("carla@example.org"), QStringLiteral("Carla"));
        m_Boxes = 0;
        ModalLoop::answerNextWith([&](QWidget* window) {
            ++m_Boxes;
            ModalLoop::stop(window, DialogResult::No);
        });
        int32_t type = ComposerEditType::Reply;
        EXPECT_TRUE(checkShouldContinueReplyAll(&item, type));
        EXPECT_EQ(m_Boxes, withCc ? 1 : 0);
        EXPECT_EQ(type, withCc ? ComposerEditType::ReplyAll : ComposerEditType::Reply);
        // Without a Cc address no box appears and the queued answer is still waiting, so it is
        // dropped before the next pass.
        ModalLoop::clearAnswers();
    }
}

TEST(ComposerOpening, PlainRepliesCannotCarryJobCommands)
{
    using namespace ComposerEditType;
    const QString header = QStringLiteral("-----\r\nFrom: x\r\n\r\n");
    const QString body = QStringLiteral("Hi\r\n@@NUMBERLIST fax: 555\r\nbye");
    // Only the "@@" in front of the command goes. The words stay readable, but the line no longer
    // starts a command.
    const QString cleaned = QStringLiteral("Hi\r\nNUMBERLIST fax: 555\r\nbye");
    for (const int32_t type : {Reply, ReplyAll, Forward}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(composerPlainBody(type, true, header, body), header + cleaned);
        // The flag decides only whether the header is put in front; the body is cleaned either
        // way.
        EXPECT_EQ(composerPlainBody(type, false, header, body), cleaned);
    }
    // The user's own message opened again keeps what the user wrote.
    EXPECT_EQ(composerPlainBody(Open, false, header, body), body);
}

TEST(ComposerOpening, DirectivesFillTheTemplateSettings)
{
    const struct
    {
        const char* text;
        const char* present;  // element ids the body has
        // Ids are tried in the order of the text, and an id is kept only if its element was not
        // found. With "A" present, "A B" is tried and "B" is kept. The "!" is optional, case does
        // not matter, and a quoted id is not tried at all.
        const char* tried;
        const char* keptCursor;
    } rows[] = {
        {"<!CURSOR TABLEDIV><td id=TABLEDIV>", "TABLEDIV", "TABLEDIV", ""},
        {"<cursor LATER here>", "", "LATER", "LATER"},
        {"<!cursor A><!cursor B>", "A", "A B", "B"},
        {"<!focus 2><!subject x><!cursor \"q\">", "", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        CTemplateInfo info;
        QStringList tried;
        // Stands in for placing the cursor in the editor: it notes the id and reports whether the
        // body has such an element.
        postInsertTextEvaluation(info, QStringLiteral("\\i0000002.001"), QString::fromUtf8(r.text), [&](const QString& id) {
            tried.append(id);
            return QString::fromUtf8(r.present).split(u' ').contains(id);
        });
        EXPECT_EQ(tried.join(u' '), QString::fromUtf8(r.tried));
        EXPECT_EQ(info.cursorID(), QString::fromUtf8(r.keptCursor));
        EXPECT_EQ(info.templateFile(), QStringLiteral("\\i0000002.001"));
    }
    // An empty text changes nothing, not even the file.
    CTemplateInfo info;
    // The callback is empty as well, so the function must return before it would call it.
    postInsertTextEvaluation(info, QStringLiteral("f"), QString(), {});
    EXPECT_TRUE(info.templateFile().isEmpty());
}

TEST(ComposerOpening, TemplateFocusAndStatusReportSubject)
{
    // Indexed by the focus value: 1 to 4 give the tags 2, 4, 7 and 6, the same order as the
    // composer's focus ring. Both 0 and the value past the end, 5, give 0, meaning no field.
    const int32_t tags[] = {0, 2, 4, 7, 6, 0};
    for (int focus = 0; focus <= 5; ++focus) {
        CTemplateInfo info;
        info.setFocus(focus);
        EXPECT_EQ(templateFocusTag(info), tags[focus]) << focus;
    }
    const struct
    {
        const char* subject;
        // The text after the first colon is kept and its leading blanks are dropped, so "A: B: C"
        // keeps "B: C". Without a colon nothing of the old subject is carried over.
        const char* expected;
    } rows[] = {
        {"Aufgabe: Bericht schreiben", "Status report: Bericht schreiben"},
        {"Aufgabe:    Bericht", "Status report: Bericht"},
        {"A: B: C", "Status report: B: C"},
        {"Ohne Doppelpunkt", "Status report: "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.subject);
        EXPECT_EQ(statusReportSubject(QStringLiteral("Status report"), QString::fromUtf8(r.subject)),
                  QString::fromUtf8(r.expected));
    }
}
