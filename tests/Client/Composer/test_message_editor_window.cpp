/*
 * Runs the message window against a composer that records what it is told and gives preset
 * answers. A test opens the window through the editor, changes the answers or works the controls,
 * then compares the recorded values, the title, the tool bar and whether the window is still open.
 * This separates the decisions of the window, such as refusing a record or closing after sending,
 * from those of the composer. Each case uses a fresh pair of editor and composer, since both keep
 * state.
 */
#include "Client/Composer/MessageEditorWindow.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Toolbar.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FakeComposer : public IDocumentEditorComposer
{
public:
    QWidget* widget() override { return &m_widget; }
    void startEditorNew() override {}
    void startEditor(const TSendRec&, uint32_t, const QString&) override {}
    bool startEditorReply(const TSendRec&, uint32_t, const QString&, bool) override { return acceptReply; }
    void startEditorForward(const TSendRec&, uint32_t, const QString&) override { forwarded = "mail"; }
    void startEditorForwardFax(const TSendRec&, const QString&) override { forwarded = "fax"; }
    void startEditorForwardVoice(const TSendRec&, const QString&) override { forwarded = "voice"; }
    void addFaxAttachment(int32_t, const QString&, const TSendRec&) override {}
    void addVoiceAttachment(int32_t, const QString&, const TSendRec&) override {}
    bool sendMessage() override { return sendAnswer; }
    bool onFileSave() override { return true; }
    bool onClose() override { return true; }
    QString getSubjectOfItem() const override { return subject; }
    bool isFormatHtml() const override { return html; }
    void setExternalMessageParameter(const QString& address, const QString&, int32_t type) override
    {
        externalAddress = address;
        externalType = type;
    }
    void changeEditorForType(int32_t code) override { typeCodes.push_back(code); }
    // Keeps the window's callback so that a test can trigger the tool bar update itself, as a real
    // composer would after a format change.
    void setDocumentDelegate(std::function<void()> reinitialize) override { reinitializeToolbar = std::move(reinitialize); }

    bool acceptReply = true;
    bool sendAnswer = true;
    bool html = true;
    QString subject;
    QString forwarded;
    QString externalAddress;
    // Starts at a value the tests never pass, so a call that did not happen cannot look like type
    // 0.
    int32_t externalType = -2;
    std::vector<int32_t> typeCodes;
    std::function<void()> reinitializeToolbar;

private:
    QWidget m_widget;
};

// The kind sits in the top four bits of the 16 bit options, so a kind of 2 would give 0x2000. The
// shift is done as int, hence the cast back.
TSendRec mailRecord(uint16_t kind = SR_KIND_EMAIL)
{
    TSendRec r;
    r.setOptions(uint16_t(kind << 12));
    r.setRecno(4);
    return r;
}

// The composer is declared first because members are initialised in that order and the editor
// takes the pointer.
struct Editor
{
    FakeComposer* composer = new FakeComposer;
    CDocumentEditor editor{composer};
    // Runs before the editor member is destroyed. The composer's widget is a plain member, which a
    // Qt parent still holding it would try to delete; going first, it detaches itself.
    ~Editor() { delete composer; }
    // No window at all counts as not open, which covers openings refused before a window was made.
    bool open() const { return editor.window() && editor.window()->isVisible(); }
    // Needs a window, so call it only after a successful start.
    QStringList toolbar() { return editor.toolbarDefaultItemIdentifiers(editor.window()->toolbar()); }
};

const QString kPath = QStringLiteral("/inbox");

}  // namespace

TEST(MessageEditorWindow, TypeTagsGiveMessageTypeCodes)
{
    // The last two rows lie just outside the tags 1 to 6 and fall back to code 0.
    const std::pair<int, int32_t> rows[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 102}, {0, 0}, {7, 0}};
    for (const auto& [tag, code] : rows)
        EXPECT_EQ(MessageTypeCodeOfTag(tag), code) << tag;

    Editor e;
    e.editor.startEditorNew(QStringLiteral("+49 171 1"), 4);
    QComboBox* popUp = e.editor.messageTypePopUp();
    ASSERT_NE(popUp, nullptr);
    // The address and the type reach the composer, and the pop-up shows the link's type.
    EXPECT_EQ(e.composer->externalAddress, QStringLiteral("+49 171 1"));
    EXPECT_EQ(e.composer->externalType, 4);
    EXPECT_EQ(MessageTypeCodeOfTag(popUp->itemData(popUp->currentIndex()).toInt()), 4);
    // Searched by its localized title, so the test depends neither on the language nor on the
    // position of the entry.
    const int fax = popUp->findText(StringCustom::newWithResourceKey(QStringLiteral("IDS_DOCTYPE_FAX_SERVER")));
    ASSERT_GE(fax, 0);
    popUp->setCurrentIndex(fax);
    // setCurrentIndex() does not emit activated(), so the user's choice is imitated by emitting
    // it.
    Q_EMIT popUp->activated(fax);
    popUp->setCurrentIndex(0);
    Q_EMIT popUp->activated(0);
    // Just the two choices are listed: opening with type 4 reached the composer as a parameter,
    // not as a type change.
    EXPECT_EQ(e.composer->typeCodes, (std::vector<int32_t>{2, 0}));
}

TEST(MessageEditorWindow, Titles)
{
    const QString program = QStringLiteral("qorvel® Client");
    {
        Editor e;
        e.editor.startEditorNew();
        EXPECT_EQ(e.editor.window()->windowTitle(),
                  StringCustom::newWithResourceKey(QStringLiteral("IDS_NEW_MAIL")) + QStringLiteral(" - ") + program);
    }
    // An empty subject leaves the program name alone, without the " - " in front.
    const struct
    {
        const char* subject;
        QString title;
    } rows[] = {{"", program}, {"Re: Offer", QStringLiteral("Re: Offer - ") + program}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.subject);
        Editor e;
        e.composer->subject = QString::fromUtf8(row.subject);
        const TSendRec record = mailRecord();
        ASSERT_TRUE(e.editor.startEditorReply(&record, 34, kPath, false));
        EXPECT_EQ(e.editor.window()->windowTitle(), row.title);
    }
}

TEST(MessageEditorWindow, MarginButtonOnlyInPlainText)
{
    Editor e;
    e.editor.startEditorNew();
    const QString margin = QStringLiteral("DLG_MESSAGEEDIT_MARGIN");
    EXPECT_FALSE(e.toolbar().contains(margin));
    // Changing the format alone does not tell the window anything; the tool bar follows once the
    // callback is run.
    e.composer->html = false;
    ASSERT_TRUE(e.composer->reinitializeToolbar);
    e.composer->reinitializeToolbar();
    const QStringList ids = e.toolbar();
    ASSERT_TRUE(ids.contains(margin));
    // The button belongs directly between the message type and undo, so both neighbours are
    // checked.
    EXPECT_EQ(ids.indexOf(margin), ids.indexOf(QStringLiteral("DLG_MESSAGEEDIT_MSGTYPE")) + 1);
    EXPECT_EQ(ids.indexOf(QStringLiteral("DLG_MESSAGEEDIT_UNDO")), ids.indexOf(margin) + 1);
    const CToolbar* toolbar = e.editor.window()->toolbar();
    ASSERT_NE(toolbar, nullptr);
    // The identifier list is only the plan; this checks that the existing tool bar received the
    // item as well.
    EXPECT_NE(toolbar->itemWithIdentifier(margin), nullptr);
}

TEST(MessageEditorWindow, RefusedOpeningsLeaveNoWindow)
{
    {
        Editor e;
        e.composer->acceptReply = false;
        const TSendRec record = mailRecord();
        EXPECT_FALSE(e.editor.startEditorReply(&record, 34, kPath, false));
        EXPECT_FALSE(e.open());
    }
    // The composer would accept these replies, so the refusal comes from the editor: it turns down
    // fax and voice records and an empty path.
    const struct
    {
        const char* name;
        uint16_t kind;
        const char* path;
    } rows[] = {{"fax", SR_KIND_FAX, "/inbox"}, {"voice", SR_KIND_SOUND, "/inbox"}, {"no path", SR_KIND_EMAIL, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Editor e;
        const TSendRec record = mailRecord(row.kind);
        EXPECT_FALSE(e.editor.startEditorReply(&record, 34, QString::fromLatin1(row.path), false));
        EXPECT_FALSE(e.open());
    }
    Editor e;
    EXPECT_FALSE(e.editor.startEditorReply(nullptr, 34, kPath, false));
}

TEST(MessageEditorWindow, ForwardByKindAndSendClosesOnlyWhenSent)
{
    const std::pair<uint16_t, const char*> rows[] = {{SR_KIND_FAX, "fax"}, {SR_KIND_SOUND, "voice"}, {SR_KIND_EMAIL, "mail"}};
    for (const auto& [kind, forwarded] : rows) {
        Editor e;
        const TSendRec record = mailRecord(kind);
        ASSERT_TRUE(e.editor.startEditorForward(&record, 34, kPath));
        EXPECT_EQ(e.composer->forwarded, QString::fromLatin1(forwarded));
    }
    Editor e;
    e.editor.startEditorNew();
    // A failed send keeps the window and its text. The second attempt runs on the same window and
    // closes it.
    e.composer->sendAnswer = false;
    e.editor.onMessageEditorSend();
    EXPECT_TRUE(e.open());
    e.composer->sendAnswer = true;
    e.editor.onMessageEditorSend();
    EXPECT_FALSE(e.open());
}
