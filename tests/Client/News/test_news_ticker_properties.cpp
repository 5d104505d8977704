// The ticker properties dialog: the priority slider against the status bits, and editing a feed
// configuration entry through it.
#include "FeedFixture.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogNewsTickerProp.h"

#include "QVAPI/foundation/StringCategories.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

// Checks how the dialog carries values from its setters to its controls and back. Two tests drive
// the object directly: values are set first, onDisplay puts them in the controls, and the getters
// give the old values until an OK is accepted. Another goes through a feed entry's doProperties
// with an answer queued for the modal loop. The refusal rules are checked as a table without any
// window, and the last test types into a shown window to see the same rules at work there.
TEST(NewsTickerProperties, FlagsAndSliderBothWaysOtherBitsPassThrough)
{
    struct Case
    {
        // Bit 0x20 means high and 0x40 means low; with neither set the priority is normal.
        int32_t flags;    // given to the dialog
        int step;         // the slider shows
        double dragTo;    // the user drags the slider here
        int32_t written;  // the flags after OK
    };
    // Bits outside 0x60 must come back unchanged. For example 0x1058 holds 0x40, so the slider
    // starts at 0; dragged to 0.5 it snaps to 1, OK clears 0x40 and 0x1018 remains.
    const Case cases[] = {
        {0x0000, 1, 1.0, 0x0000},
        {0x0020, 2, 2.0, 0x0020},
        {0x0040, 0, 0.0, 0x0040},
        {0x0060, 0, 0.0, 0x0040},  // both bits: low, and OK writes low only
        {0x0013, 1, 1.4, 0x0013},  // 1.4 snaps to normal
        {0x0013, 1, 1.5, 0x0033},  // 1.5 snaps to high
        {0x1058, 0, 0.49, 0x1058},
        {0x1058, 0, 0.5, 0x1018},
        {0x8020, 2, 0.0, 0x8040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " to " << c.dragTo);
        CDialogNewsTickerProp dialog;
        dialog.setFlags(c.flags);
        // OK has to succeed below, and an empty address can be refused.
        dialog.setUrl(QStringLiteral("http://a.example/rss"));
        dialog.onDisplay();
        EXPECT_EQ(dialog.sliderValue(), double(c.step));
        dialog.setSliderValue(c.dragTo);
        // Halves round up: 0.49 gives floor(0.99) = 0, while 0.5 gives floor(1.0) = 1.
        EXPECT_EQ(dialog.sliderValue(), std::floor(c.dragTo + 0.5));
        EXPECT_TRUE(dialog.onButtonOk());
        EXPECT_EQ(dialog.flags(), c.written);
    }
}

TEST(NewsTickerProperties, FieldsNameLockSymbolsAndCancel)
{
    CDialogNewsTickerProp dialog;
    dialog.setTitle(QStringLiteral("Feed address:"));
    dialog.setUrl(QStringLiteral("http://a.example/rss"));
    dialog.setName(QStringLiteral("Alpha"));
    // Neither priority bit is set, so the slider starts at normal; moving it to 2 later adds 0x20
    // and OK gives 0x0031.
    dialog.setFlags(0x0011);
    dialog.setDisableName(true);
    dialog.setType(3);
    dialog.onDisplay();
    EXPECT_EQ(dialog.editUrl()->text(), QStringLiteral("http://a.example/rss"));
    EXPECT_FALSE(dialog.editName()->isEnabled());
    EXPECT_TRUE(dialog.imageSmall()->pixmap().isNull());  // type 3 has no symbol
    dialog.editUrl()->setText(QStringLiteral("http://b.example/rss"));
    dialog.setSliderValue(2);
    // Cancel keeps what was given.
    dialog.onButtonCancel();
    // The getters still return the given values, although the controls keep the edits. The OK
    // further down relies on that: it takes the new address and slider step without their being
    // entered again.
    EXPECT_EQ(dialog.url(), QStringLiteral("http://a.example/rss"));
    EXPECT_EQ(dialog.name(), QStringLiteral("Alpha"));
    EXPECT_EQ(dialog.flags(), 0x0011);
    // OK takes the address and keeps the locked name.
    dialog.onButtonOk();
    EXPECT_EQ(dialog.url(), QStringLiteral("http://b.example/rss"));
    EXPECT_EQ(dialog.name(), QStringLiteral("Alpha"));
    EXPECT_EQ(dialog.flags(), 0x0031);

    // A second dialog of type 0 shows that the missing picture above comes from the type.
    CDialogNewsTickerProp feed;
    feed.setType(0);
    feed.onDisplay();
    EXPECT_FALSE(feed.imageSmall()->pixmap().isNull());
}

TEST(NewsTickerProperties, EditingAFeedEntryTakesTheDialogsValues)
{
    CRSSServerConfigEntry entry;
    entry.setTitle(QStringLiteral("Alpha"));
    entry.setUrl(QStringLiteral("http://a.example/rss"));
    // Low priority is ORed in so that the other status bits of a new entry stay as they are.
    entry.setStatus(uint16_t(entry.getStatus() | 0x0040));
    // The answer must be queued before doProperties, which does not return until its dialog is
    // closed.
    ModalLoop::answerNextWith([](QWidget* window) {
        EXPECT_EQ(window->findChild<QSlider*>(QStringLiteral("mSliderPrio"))->value(), 0);
        window->findChild<QLineEdit*>(QStringLiteral("mEditName"))->setText(QStringLiteral("Alpha news"));
        window->findChild<QLineEdit*>(QStringLiteral("mEditUrl"))->setText(QStringLiteral("http://a.example/news"));
        // The QSlider holds whole numbers, so a step is stored multiplied by kSliderScale;
        // setSliderValue on the dialog takes the unscaled step.
        window->findChild<QSlider*>(QStringLiteral("mSliderPrio"))->setValue(2 * CDialogNewsTickerProp::kSliderScale);
        QTest::keyClick(window, Qt::Key_Return);
    });
    EXPECT_TRUE(entry.doProperties(nullptr));
    EXPECT_EQ(entry.getTitle(), QStringLiteral("Alpha news"));
    EXPECT_EQ(entry.getUrl(), QStringLiteral("http://a.example/news"));
    // Moving from low to high must clear 0x40 as well as set 0x20, so both bits are masked out and
    // compared together.
    EXPECT_EQ(entry.getStatus() & 0x60, 0x20);
    EXPECT_TRUE(entry.getStatus() & TDGRSSREC::kActivated);

    // An answer serves one dialog, so the second call needs its own.
    ModalLoop::answerNextWith([](QWidget* window) {
        window->findChild<QLineEdit*>(QStringLiteral("mEditName"))->setText(QStringLiteral("Changed"));
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_FALSE(entry.doProperties(nullptr));
    EXPECT_EQ(entry.getTitle(), QStringLiteral("Alpha news"));
}

TEST(NewsTickerProperties, WhatCannotBeStoredAsASourceIsRefusedWithItsReason)
{
    // The prefix has 17 characters, and 17 + 234 = 251, one more than is taken; left(250) below is
    // the longest accepted address.
    const QString long251 = QStringLiteral("http://a.example/") + QString(234, QLatin1Char('x'));
    // Type 0 must be an http or https address with a host: outer blanks are trimmed, the scheme is
    // lowercased, the host becomes punycode and an inner space becomes %20. Types 1 and 2 take
    // plain names, where inner white space is refused instead of encoded.
    const struct
    {
        int32_t type;
        QString given;
        const char* refusal;  // null: taken
        QString stored;
    } cases[] = {
        {0, QStringLiteral("  http://a.example/rss  "), nullptr, QStringLiteral("http://a.example/rss")},
        {0, QStringLiteral("HTTPS://a.example:8443/f.xml?x=1"), nullptr, QStringLiteral("https://a.example:8443/f.xml?x=1")},
        {0, QStringLiteral("http://b\u00FCcher.example/neu es"), nullptr, QStringLiteral("http://xn--bcher-kva.example/neu%20es")},
        {0, QString(), "IDS_RSS_REFUSE_EMPTY", {}},
        {0, QStringLiteral("   "), "IDS_RSS_REFUSE_EMPTY", {}},
        {0, QStringLiteral("not a url at all"), "IDS_RSS_REFUSE_SCHEME", {}},
        {0, QStringLiteral("a.example/rss"), "IDS_RSS_REFUSE_SCHEME", {}},
        {0, QStringLiteral("file:///etc/passwd"), "IDS_RSS_REFUSE_SCHEME", {}},
        {0, QStringLiteral("javascript:alert(1)"), "IDS_RSS_REFUSE_SCHEME", {}},
        {0, QStringLiteral("http:///rss"), "IDS_RSS_REFUSE_HOST", {}},
        {0, long251.left(250), nullptr, long251.left(250)},
        {0, long251, "IDS_RSS_REFUSE_LONG", {}},
        {1, QStringLiteral("qorvel.page"), nullptr, QStringLiteral("qorvel.page")},
        {1, QStringLiteral("two words"), "IDS_RSS_REFUSE_SPACE", {}},
        {2, QStringLiteral("anna_b"), nullptr, QStringLiteral("anna_b")},
        {2, QStringLiteral("anna\tb"), "IDS_RSS_REFUSE_SPACE", {}},
        {2, QString(251, QLatin1Char('n')), "IDS_RSS_REFUSE_LONG", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QString stored;
        // The result is the resource key of the reason, or an empty string when the text is taken.
        EXPECT_EQ(CDialogNewsTickerProp::refusal(c.type, c.given, &stored), c.refusal ? QString::fromLatin1(c.refusal) : QString());
        // The stored form is compared only for accepted texts; for a refusal the table makes no
        // claim about it.
        if (!c.refusal) {
            EXPECT_EQ(stored, c.stored);
        }
    }
}

// The review's road: the feed's Edit with "not a url at all" and OK keeps the dialog open and says
// why; nothing is taken until a feed address is given.
TEST(NewsTickerProperties, ANonAddressIsRefusedAndTheDialogSaysWhy)
{
    CDialogNewsTickerProp dialog;
    dialog.setTitle(StringCustom::newWithResourceKey(QStringLiteral("IDS_RSS_URL")));
    dialog.setUrl(QStringLiteral("http://127.0.0.1:22080/feed.xml"));
    dialog.setName(QStringLiteral("Loopback feed"));
    // Shown without a modal loop, so the test itself can type and look at the window between
    // steps.
    dialog.showWindow();
    QWidget* window = dialog.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QLineEdit* url = dialog.editUrl();
    QLabel* why = dialog.labelRefusal();
    EXPECT_TRUE(why->text().isEmpty());
    // Selecting first makes the typed text replace the given address instead of being inserted
    // into it.
    url->selectAll();
    QTest::keyClicks(url, QStringLiteral("not a url at all"));
    QTest::keyClick(window, Qt::Key_Return);
    // The rest needs the dialog still open, so the test stops here if Return closed it.
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), StringCustom::newWithResourceKey(QStringLiteral("IDS_RSS_REFUSE_SCHEME")));
    // A refused OK leaves the earlier address in place.
    EXPECT_EQ(dialog.url(), QStringLiteral("http://127.0.0.1:22080/feed.xml"));
    // The reason fits the dialog.
    EXPECT_TRUE(window->rect().contains(why->geometry().translated(why->parentWidget()->mapTo(window, QPoint()))));
    // Saving a picture does not create its folder.
    QDir().mkpath(qorvelArtefactDir());
    window->grab().save(qorvelArtefactDir() + QStringLiteral("/feed_properties_refused.png"));
    // Typing again takes the reason away; a feed address is taken, in the form the record keeps.
    url->selectAll();
    QTest::keyClicks(url, QStringLiteral(" http://127.0.0.1:22080/other feed.xml "));
    // Checked before Return is pressed, so it is the typing that clears the reason and not the
    // next OK.
    EXPECT_TRUE(why->text().isEmpty());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    // The outer blanks are gone and the inner one is stored as %20.
    EXPECT_EQ(dialog.url(), QStringLiteral("http://127.0.0.1:22080/other%20feed.xml"));
}
