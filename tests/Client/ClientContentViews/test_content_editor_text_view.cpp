// The plain-text body view: its margin kept in the profile, the lines it shows taken back with their
// breaks, and the keys that belong to its owner (Tab, Control+I, Escape).
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/MessageEditActions.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"

#include <QFontDatabase>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Profile section the margin tests fill before they build a view, and read again afterwards to see
// what the view stored.
constexpr char kFormatting[] = "MessageEditor\\Formatting";

// Delegate with an adjustable answer for Tab: an empty movesFocus leaves the key to the view, true
// claims it.
struct Owner : CMessageEditActions
{
    std::optional<bool> movesFocus;
    int initials = 0;
    bool onModified() override { return true; }
    std::optional<bool> onMessageEditorChangeKeyView() override { return movesFocus; }
    // Counts calls without looking at the event. The count is still 1 after two Tabs and one
    // Control+I, so Tab must not arrive here.
    void onMessageEditorCheckKeyDown(QKeyEvent*) override { ++initials; }
};

QFont fixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    return font;
}

}  // namespace

TEST(ContentEditorTextView, MarginPreferences)
{
    struct Case
    {
        // "Not stored" needs a number of its own, because -1 is a real stored value meaning the
        // margin is off.
        int charsPerLine;  // -2: not stored
        int saved;         // -2: not stored
        int marginOn;      // what switching the margin on takes
    };
    // With nothing stored the margin falls back to 78; with -1 and 64 the saved width returns;
    // with 72 and 64 the margin already in force wins.
    for (const Case c : {Case{-2, -2, 78}, Case{-1, -2, 78}, Case{-1, 64, 64}, Case{72, 64, 72}}) {
        // Each round gets its own home, so a width stored by one case can't stand in for a value
        // the next leaves out.
        ProfileHome home;
        if (c.charsPerLine != -2)
            WriteProfileInt32(kFormatting, "CharsPerLine", c.charsPerLine);
        if (c.saved != -2)
            WriteProfileInt32(kFormatting, "SavedCharsPerLine", c.saved);
        {
            // Fill the profile before this line, since the margin is checked with no call in
            // between. The block ends the view's life ahead of the last check.
            CContentEditorTextView view(true);
            // A stored margin is on from the start of an editable view.
            EXPECT_EQ(view.charsPerLine(), c.charsPerLine > 0 ? c.charsPerLine : -1);
            view.displayMarginDelimiter(true);
            EXPECT_EQ(view.charsPerLine(), c.marginOn) << c.charsPerLine << " " << c.saved;
            // Switching off stores -1 at once and moves the width to SavedCharsPerLine, where the
            // next switching on finds it.
            view.displayMarginDelimiter(false);
            EXPECT_EQ(view.charsPerLine(), -1);
            EXPECT_EQ(GetProfileInt32(kFormatting, "CharsPerLine", 0), -1);
            EXPECT_EQ(GetProfileInt32(kFormatting, "SavedCharsPerLine", 0), c.marginOn);
            view.displayMarginDelimiter(true);
            EXPECT_EQ(view.charsPerLine(), c.marginOn);
        }
        // The view writes its margin back when it goes.
        EXPECT_EQ(GetProfileInt32(kFormatting, "CharsPerLine", 0), c.marginOn);
    }
}

TEST(ContentEditorTextView, SeventyEightColumnsBreakTheTextIntoItsShownLines)
{
    ProfileHome home;
    WriteProfileInt32(kFormatting, "CharsPerLine", 78);
    CContentEditorTextView view(true);
    ASSERT_TRUE(view.setEditorFont(fixedFont()));
    const QFontMetricsF metrics(fixedFont());
    // The text width is rounded up before the 13 is added: an advance of 10.4 gives 811.2, then
    // 812, then 825.
    EXPECT_EQ(view.marginWidth(), int(std::ceil(78 * metrics.horizontalAdvance(QLatin1Char('x')))) + 13);

    EXPECT_EQ(view.getMarginDelimiterStr(), QStringLiteral("\n"));
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
    view.setPlainText(words.trimmed() + QStringLiteral("\nshort"));
    view.resize(1200, 400);
    view.show();
    const QString broken = view.getMarginDelimiterStr();
    ASSERT_TRUE(broken.endsWith(QLatin1Char('\n')));
    // The closing break goes first; otherwise split would return an empty last entry and "short"
    // would not be last.
    const QStringList lines = broken.chopped(1).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);  // 279 characters at 78 a line, then "short"
    // Eleven words of seven characters fill 77 columns, so the 40 words take 11, 11, 11 and 7.
    for (const QString& line : lines)
        EXPECT_LE(line.trimmed().size(), 78) << line.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("short"));
    // Breaks may replace or follow spaces, so both are removed on each side; what remains shows
    // that no character was lost or doubled.
    EXPECT_EQ(QString(broken).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(words + QStringLiteral("short")).remove(QLatin1Char(' ')));

    // A proportional font would break the columns: refused while the margin is on.
    QFont proportional(QStringLiteral("DejaVu Sans"), 13);
    // A substituted fixed-pitch font would make the refusal below meaningless, so the test stops
    // here in that case.
    ASSERT_FALSE(QFontInfo(proportional).fixedPitch());
    EXPECT_FALSE(view.setEditorFont(proportional));
    view.displayMarginDelimiter(false);
    EXPECT_TRUE(view.setEditorFont(proportional));
}

TEST(ContentEditorTextView, KeysThatBelongToTheOwner)
{
    ProfileHome home;
    QMainWindow window;
    // The window takes ownership as the view becomes its central widget, so the test never deletes
    // it.
    auto* view = new CContentEditorTextView(true);
    window.setCentralWidget(view);
    Owner owner;
    view->setMessageEditDelegate(&owner);
    window.show();
    view->setFocus();

    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\t"));
    owner.movesFocus = true;
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\t"));

    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(owner.initials, 1);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\t"));

    // Escape given to the view closes the whole window around it.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}
