// The composer's opening steps on its header view.
#include "Client/Composer/ComposerHeaderSteps.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/TemplateInfo.h"
#include "QVAPI/items/ApiAddress.h"

#include <gtest/gtest.h>

// The template's focus number selects the field that evaluateTemplateInfo returns: 1 to 4 are To,
// Cc, Bcc and subject. 0 and the out-of-range 5 both give a null pointer.
TEST(ComposerHeaderSteps, TemplateSubjectAndFocus)
{
    const struct
    {
        int focus;
        int tag;  // 0: none
    } rows[] = {{0, 0}, {1, DetailViewTag::To}, {2, DetailViewTag::Cc}, {3, DetailViewTag::Bcc},
                {4, DetailViewTag::Subject}, {5, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.focus);
        CMessageEditDetailView header(QRect(0, 0, 600, 140), true);
        // The template in these rows carries no subject, so this text must survive; an unset
        // subject does not clear the box.
        header.setSubject(QStringLiteral("kept"));
        CTemplateInfo info;
        info.setFocus(r.focus);
        QWidget* field = evaluateTemplateInfo(info, header);
        EXPECT_EQ(header.subjectBox()->currentText(), QStringLiteral("kept"));
        // The subject box is not one of the recipient fields, so it is looked up separately. The
        // casts give both branches a common pointer type.
        QWidget* expected = r.tag == 0 ? nullptr
                            : r.tag == DetailViewTag::Subject ? static_cast<QWidget*>(header.subjectBox())
                                                              : static_cast<QWidget*>(header.recipientField(r.tag));
        EXPECT_EQ(field, expected);
    }
    CMessageEditDetailView header(QRect(0, 0, 600, 140), true);
    CTemplateInfo info;
    info.setSubject(QStringLiteral("Wochenbericht"));
    evaluateTemplateInfo(info, header);
    EXPECT_EQ(header.subjectBox()->currentText(), QStringLiteral("Wochenbericht"));
}

TEST(ComposerHeaderSteps, InitialFocusAndStatusReport)
{
    CMessageEditDetailView header(QRect(0, 0, 600, 140), true);
    // With neither recipient nor subject filled in, the body must not take the focus; the last
    // check repeats this once both are set.
    EXPECT_FALSE(bodyTakesInitialFocus(header));
    header.setSubject(QStringLiteral("Aufgabe: Angebot schreiben"));
    // The sender has no account behind it, so its address has to be usable without a lookup.
    auto sender = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    sender->setEmailAddress(QStringLiteral("bernd@example.org"));
    // The word before the colon is replaced, not preceded: "Aufgabe: Angebot schreiben" becomes
    // "Status report: Angebot schreiben". The sender becomes the To recipient.
    applyStatusReportHeader(header, QStringLiteral("Status report"), sender);
    EXPECT_EQ(header.subjectBox()->currentText(), QStringLiteral("Status report: Angebot schreiben"));
    QString to;
    header.recipientField(DetailViewTag::To)->getContactsAsString(to);
    EXPECT_EQ(to, QStringLiteral("bernd@example.org"));
    EXPECT_TRUE(bodyTakesInitialFocus(header));
}
