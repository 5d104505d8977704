/*
 * Tests message boxes on two levels. The layout and text functions are called directly with tables
 * of flags, sizes and formats. The remaining tests open real boxes: an inspecting function is
 * queued first, then the blocking call is made, and the function checks the shown window and ends
 * it by a key or a button. The result code therefore comes back through the same path as for a
 * user's answer. Frames are given with y counted up from the bottom edge, so widget geometry is
 * converted before it is compared.
 */
#include "Client/Dialogs/Base/MessageBox.h"

#include "Common/Appearance.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Platform/BottomLeft.h"
#include "PictureFixtures.h"
#include "ProfileHome.h"
#include "StringTableFixture.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hands a key press straight to the widget without going through the focus; the widget has handled
// it when the call returns. No release follows.
void sendKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
}

// Searches all descendants of the window and gives null if there is no such view. The tests with a
// check box name CCheckMessageBoxView as the type.
template <class View = CMessageBoxView>
View* boxView(QWidget* window)
{
    return window->findChild<View*>();
}

// The buttons carry their string key as object name, so they are found by "IDS_OK" whatever their
// title says.
QAbstractButton* button(QWidget* window, const char* key)
{
    return window->findChild<QAbstractButton*>(QString::fromLatin1(key));
}

class MessageBoxTest : public StringTableFixture
{
protected:
    void SetUp() override
    {
        useTables({{QStringLiteral("Resource"),
                    "IDS_OK=OK\nIDS_CANCEL=Cancel\nIDS_YES=Yes\nIDS_NO=No\n"
                    "T_SHORT=Saved.\n"
                    "T_VERSION=The server needs version %ld or later.\n"
                    "T_DIALING=Dialing %@ now\n"
                    "T_ONE=Delete %ld message?\n"
                    "T_MANY=Delete %ld messages?\n"
                    "T_CHECK=Keep the history of subjects?\n"
                    "T_CHECK_LABEL=Do not ask again\n"}});
        SetThemeAlphaValue(1.0f);
        SetSurfaceIndex(0);
    }
    void TearDown() override
    {
        // An answer still queued would be given to the next test's box, so an unused one counts as
        // a failure here.
        EXPECT_FALSE(ModalLoop::clearAnswers());
        StringTableFixture::TearDown();
    }
    ProfileHome home;
};

TEST(MessageBoxLayout, BoxAndTextFollowTheTextSizeAndTheFlags)
{
    // Margins are 10 left and right, and an icon moves the left one to 57: 225 - 57 - 10 leaves
    // 158 for the text. A 399.5 x 59.2 text rounds up to 400 x 60 and gives a box of 420 x 90,
    // with 15 above and below. In the minimum box of 65 a frame of 20 sits at (65 - 20) / 2,
    // rounded down to 22. The check box adds 25 to the height and lifts the text from 22 to 47.
    const struct
    {
        QSizeF text;
        quint32 flags;
        bool check;
        QSize box;
        QRect textFrame, checkFrame;
    } rows[] = {
        // Short texts take the minimum box; an icon moves the text to x 57.
        {{40, 15}, 0x01, false, {225, 65}, {10, 22, 205, 20}, {}},
        {{40, 15}, 0x11, false, {225, 65}, {57, 22, 158, 20}, {}},
        {{0, 0}, 0x80, false, {225, 65}, {57, 22, 158, 20}, {}},
        // Cancel, Yes and No together need 325.
        {{40, 15}, 0x4E, false, {325, 65}, {57, 22, 258, 20}, {}},
        {{40, 15}, 0x0E, false, {325, 65}, {10, 22, 305, 20}, {}},
        // A larger text grows the box; fractions round up.
        {{399.5, 59.2}, 0x01, false, {420, 90}, {10, 15, 400, 60}, {}},
        {{300, 40}, 0x21, false, {367, 70}, {57, 15, 300, 40}, {}},
        // The check box takes a row of 25 under the text.
        {{40, 15}, 0x1023, true, {225, 90}, {57, 47, 158, 20}, {57, 10, 158, 20}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flags << " " << r.text.width() << "x" << r.text.height());
        // Pure arithmetic on the measured text size, so no window is needed.
        const MessageBoxLayout l = messageBoxLayout(r.text, r.flags, r.check);
        EXPECT_EQ(l.box, r.box);
        EXPECT_EQ(l.text, r.textFrame);
        EXPECT_EQ(l.checkBox, r.checkFrame);
    }
}

TEST(MessageBoxLayout, IconCellFollowsTheBitOrder)
{
    // When several icon bits are set, the one with the highest cell wins: 0x20 before 0x80, then
    // 0x40, then 0x10. So 0x30 gives 25, 0xC0 gives 24 and 0x50 gives 23. With no icon bit the
    // answer is -1.
    const struct
    {
        quint32 flags;
        int cell;
    } rows[] = {{0x00, -1}, {0x01, -1}, {0x10, 22}, {0x40, 23}, {0x80, 24}, {0x20, 25},
                {0x30, 25}, {0xC0, 24}, {0x50, 23}, {0xF0, 25}};
    for (const auto& r : rows)
        EXPECT_EQ(messageBoxIconCell(r.flags), r.cell) << r.flags;
}

TEST(MessageBoxLayout, FlagsThatNameNoButtonGetOk)
{
    // In these rows 0x1 is added only when none of the four lowest bits is set: 0x2020 becomes
    // 0x2021, while 0x4C and 0x2 already name a button and stay as they are. The higher bits pass
    // through unchanged.
    const struct
    {
        quint32 flags, dialogFlags;
    } rows[] = {{0x20, 0x21}, {0x80, 0x81}, {0x10, 0x11}, {0x0, 0x1}, {0x2020, 0x2021},
                {0x4C, 0x4C}, {0x21, 0x21}, {0x1023, 0x1023}, {0x2, 0x2}};
    for (const auto& r : rows)
        EXPECT_EQ(messageBoxDialogFlags(r.flags), r.dialogFlags) << r.flags;
}

TEST(MessageBoxText, PluralKeyIsTheOneForSeveralOnlyAboveOne)
{
    // Zero and negative counts use the key for one; 2 is the smallest count here that takes the
    // key for several.
    for (auto [count, several] : {std::pair{-1L, false}, std::pair{0L, false}, std::pair{1L, false},
                                  std::pair{2L, true}, std::pair{100L, true}})
        EXPECT_EQ(messageBoxPluralKey(QStringLiteral("ONE"), QStringLiteral("MANY"), count),
                  several ? QStringLiteral("MANY") : QStringLiteral("ONE"))
            << count;
}

TEST(MessageBoxText, OneArgumentFillsItsKindOfPlaceholder)
{
    // Only the first fitting placeholder is filled, so "%d of %d" with -3 keeps its second %d.
    // "%%" is neither a placeholder nor shortened to one sign: "100%% and %lld" with 12 gives
    // "100%% and 12". An incomplete placeholder such as "%l", or a single % at the end, stays in
    // the text.
    const struct
    {
        const char* format;
        MessageBoxArgument argument;
        const char* expected;
    } rows[] = {
        {"Version %ld needed", 7LL, "Version 7 needed"},
        {"%d of %d", -3LL, "-3 of %d"},
        {"%i%%", 50LL, "50%%"},
        {"100%% and %lld", 12LL, "100%% and 12"},
        {"Dialing %@ now", QStringLiteral("0815"), "Dialing 0815 now"},
        // The argument is put in as it is, never read as a format itself.
        {"%@ and %@", QStringLiteral("%@"), "%@ and %@"},
        // A number does not fill an object placeholder, nor a text a numeric one.
        {"Dialing %@", 5LL, "Dialing %@"},
        {"Version %ld", QStringLiteral("x"), "Version %ld"},
        {"Version %ld", MessageBoxArgument(), "Version %ld"},
        {"ends with %", 1LL, "ends with %"},
        {"%l", 1LL, "%l"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        // A key without a text is its own text, so the format can be given as the key.
        EXPECT_EQ(messageBoxText(QString::fromUtf8(r.format), r.argument), QString::fromUtf8(r.expected));
    }
}

// Runs a box; `inspect` gets the window once it shows and ends the run.
int runBox(const std::function<int()>& box, const std::function<void(QWidget*)>& inspect)
{
    // The answer has to be queued before the box opens, because box() blocks until the window is
    // ended. An `inspect` that does not end the window would leave this call waiting.
    ModalLoop::answerNextWith(inspect);
    return box();
}

TEST_F(MessageBoxTest, ABoxIsSizedToItsTextAndShowsTheFormattedText)
{
    // The text starts at 57 in the rows with an icon bit (0x10 or 0x20) and at 10 in the others. A
    // key missing from the table is shown as the text itself.
    const struct
    {
        quint32 flags;
        const char* key;
        MessageBoxArgument argument;
        const char* shown;
        int textX;
    } rows[] = {
        {0x01, "T_SHORT", {}, "Saved.", 10},
        {0x11, "T_SHORT", {}, "Saved.", 57},
        {0x21, "T_VERSION", 12LL, "The server needs version 12 or later.", 57},
        {0x01, "T_DIALING", QStringLiteral("0815"), "Dialing 0815 now", 10},
        {0x01, "T_MISSING_KEY", {}, "T_MISSING_KEY", 10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        const int result = runBox(
            [&] {
                return PelquinMessageBox(nullptr, QString::fromLatin1(r.key), r.flags, r.argument,
                                         MessageBoxLevel::Normal);
            },
            [&](QWidget* w) {
                CMessageBoxView* view = boxView(w);
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(view->textView()->text(), QString::fromUtf8(r.shown));
                EXPECT_GE(view->width(), 225);
                EXPECT_GE(view->height(), 65);
                // The flip needs the view's height, since y is turned round while x stays as it
                // is.
                const QRect text = BottomLeft::fromTopLeft(view->textView()->geometry(), view->height());
                EXPECT_EQ(text.x(), r.textX);
                // The whole text fits its frame.
                const QSizeF fitted = view->textView()->fittedSize(1000);
                // The frame must be at least as large as the measured text, otherwise part of it
                // would be cut off.
                EXPECT_LE(fitted.width(), text.width());
                EXPECT_LE(fitted.height(), text.height());
                // A box of Normal level must not float above other windows.
                EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
                // Comes last because the click ends the run with the OK result of 1.
                button(w, "IDS_OK")->click();
            });
        EXPECT_EQ(result, 1);
    }

    // A short text without icon gives exactly the minimum box.
    runBox([] { return PelquinMessageBox(nullptr, QStringLiteral("T_SHORT"), 0x1); },
           [](QWidget* w) {
               EXPECT_EQ(boxView(w)->size(), QSize(225, 65));
               sendKey(w, Qt::Key_Escape);
           });
}

TEST_F(MessageBoxTest, ButtonsAndEscapeFollowTheFlags)
{
    // Escape answers 2 when there is a Cancel button or only OK, but 3, the No answer, when the
    // box has just Yes and No. Three buttons need the wider box of 325.
    const struct
    {
        quint32 flags;
        std::vector<const char*> buttons;
        int escape;
        int minWidth;
    } rows[] = {
        {0x11, {"IDS_OK"}, 2, 225},
        {0x4C, {"IDS_YES", "IDS_NO"}, 3, 225},
        {0x4E, {"IDS_YES", "IDS_NO", "IDS_CANCEL"}, 2, 325},
        // Flags without a button still end by OK.
        {0x20, {"IDS_OK"}, 2, 225},
        {0x80, {"IDS_OK"}, 2, 225},
        {0x10, {"IDS_OK"}, 2, 225},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        // Every box runs twice, once ended by Escape and once by Return.
        for (bool escape : {true, false}) {
            const int result = runBox([&] { return PelquinMessageBox(nullptr, QStringLiteral("T_SHORT"), r.flags); },
                                      [&](QWidget* w) {
                                          EXPECT_GE(boxView(w)->width(), r.minWidth);
                                          // The count rules out extra buttons, and the lookup
                                          // below shows that the expected ones are there.
                                          EXPECT_EQ(int(w->findChildren<QAbstractButton*>().size()),
                                                    int(r.buttons.size()));
                                          for (const char* b : r.buttons)
                                              EXPECT_NE(button(w, b), nullptr) << b;
                                          if (escape)
                                              sendKey(w, Qt::Key_Escape);
                                          else
                                              sendKey(w, Qt::Key_Return);  // the default button
                                      });
            // The default button is OK or Yes, and both answer 1, so Return gives the same result
            // for all rows.
            EXPECT_EQ(result, escape ? r.escape : 1);
        }
    }
}

TEST_F(MessageBoxTest, PluralFormShowsTheCountInTheKeyForOneOrSeveral)
{
    const struct
    {
        long count;
        const char* shown;
    } rows[] = {{-1, "Delete -1 message?"}, {0, "Delete 0 message?"}, {1, "Delete 1 message?"},
                {2, "Delete 2 messages?"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        const int result = runBox(
            [&] { return PelquinMessageBox(nullptr, QStringLiteral("T_ONE"), QStringLiteral("T_MANY"), r.count); },
            [&](QWidget* w) {
                EXPECT_EQ(boxView(w)->textView()->text(), QString::fromUtf8(r.shown));
                // This form takes no flags from the caller; the box comes with 0x4C, which means
                // Yes, No and the icon of bit 0x40.
                EXPECT_EQ(boxView(w)->flags(), 0x4Cu);
                button(w, "IDS_NO")->click();
            });
        EXPECT_EQ(result, 3);
    }
}

TEST_F(MessageBoxTest, CheckBoxStateIsReportedWhateverTheAnswer)
{
    // The flags decide how the check box starts: unchecked with 0x1023, checked with 0x2021. A
    // click turns that state round, and both Escape and Return must report it.
    const struct
    {
        quint32 flags;
        bool startsChecked;
        bool click;
        int key;
        int result;
        bool checked;
    } rows[] = {
        {0x1023, false, true, Qt::Key_Escape, 2, true},
        {0x1023, false, false, Qt::Key_Escape, 2, false},
        {0x2021, true, true, Qt::Key_Return, 1, false},
        {0x2021, true, false, Qt::Key_Return, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flags << " click " << r.click);
        // Starts as the opposite of the expected value, so a call that never writes it fails. It
        // also shows that the value is not read as the start state: in the second row it is true,
        // yet the box has to open unchecked.
        bool checked = !r.checked;
        const int result = runBox(
            [&] {
                return PelquinCheckMessageBox(nullptr, QStringLiteral("T_CHECK"), QStringLiteral("T_CHECK_LABEL"),
                                              r.flags, &checked);
            },
            [&](QWidget* w) {
                auto* view = boxView<CCheckMessageBoxView>(w);
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(view->checkButton()->text(), QStringLiteral("Do not ask again"));
                EXPECT_EQ(view->isChecked(), r.startsChecked);
                // The check box shares the text's x and width and sits 10 above the bottom edge,
                // with a height of 20.
                const QRect text = BottomLeft::fromTopLeft(view->textView()->geometry(), view->height());
                EXPECT_EQ(BottomLeft::fromTopLeft(view->checkButton()->geometry(), view->height()),
                          QRect(text.x(), 10, text.width(), 20));
                if (r.click)
                    view->checkButton()->click();
                // Ends the run, so all checks on the view have to come before it.
                sendKey(w, r.key);
            });
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(checked, r.checked);
    }
    // The out-parameter may be absent.
    EXPECT_EQ(runBox([] { return PelquinCheckMessageBox(nullptr, QStringLiteral("T_CHECK"), QString(), 0x1023, nullptr); },
                     [](QWidget* w) { sendKey(w, Qt::Key_Escape); }),
              2);
}

TEST_F(MessageBoxTest, AnEmptyKeyShowsNoBoxAndAnswersCancel)
{
    // No answer is queued here, so a box that did open would keep the test waiting. Both forms
    // have to return before any window is shown.
    EXPECT_EQ(PelquinMessageBox(nullptr, QString(), 0x11), DialogResult::Cancel);
    EXPECT_EQ(PelquinCheckMessageBox(nullptr, QString(), QStringLiteral("T_CHECK_LABEL"), 0x1023, nullptr),
              DialogResult::Cancel);
}

TEST_F(MessageBoxTest, TheIconIsTheSheetCellOfTheFlags)
{
    PictureFolder folder;
    // Green is ten times the cell number, so the four icon cells get 220, 230, 240 and 250 and can
    // be told apart; the remainder keeps higher cells within 0 to 255.
    const auto cellColour = [](int i) { return QColor(200, 10 * i % 256, 60); };
    // Writes a sheet of 30 cells, each 32 x 32 and filled with one colour, so a single pixel tells
    // which cell was drawn.
    folder.writeSheet(QStringLiteral("Bitmaps-32x32-32.png"), 32, 32, 30,
                      [&](QImage& img, int i) { img.fill(cellColour(i)); });
    // 0x31 has two icon bits, and the box must draw cell 25, following the same order of bits as
    // messageBoxIconCell.
    for (auto [flags, cell] : {std::pair{0x21u, 25}, std::pair{0x81u, 24}, std::pair{0x4Cu, 23},
                               std::pair{0x11u, 22}, std::pair{0x31u, 25}}) {
        SCOPED_TRACE(flags);
        // The names from a structured binding cannot be captured directly in C++17, so they are
        // copied into captures of their own.
        runBox([flags = flags] { return PelquinMessageBox(nullptr, QStringLiteral("T_SHORT"), flags); },
               [&, cell = cell](QWidget* w) {
                   CMessageBoxView* view = boxView(w);
                   const QImage shot = view->grab().toImage();
                   // 10 from the left edge, 15 from the top edge, 32 x 32.
                   EXPECT_TRUE(colourNear(pixelAt(shot, 10 + 16, 15 + 16), cellColour(cell)));
                   // The icon covers x 10 to 41 and y 15 to 46, both ends included: 10 + 31 = 41
                   // and 15 + 31 = 46. Its first and last pixels must have the cell's colour, and
                   // x 42 is the first column outside it.
                   EXPECT_TRUE(colourNear(pixelAt(shot, 10, 15), cellColour(cell)));
                   EXPECT_TRUE(colourNear(pixelAt(shot, 41, 46), cellColour(cell)));
                   EXPECT_FALSE(colourNear(pixelAt(shot, 42, 15), cellColour(cell)));
                   sendKey(w, Qt::Key_Escape);
               });
    }
    // Without an icon bit nothing is drawn there.
    runBox([] { return PelquinMessageBox(nullptr, QStringLiteral("T_SHORT"), 0x1); },
           [&](QWidget* w) {
               const QImage shot = boxView(w)->grab().toImage();
               // The pixel at 26, 31 is the middle of the icon's place, 10 + 16 and 15 + 16; it
               // must show none of the four icon colours.
               for (int cell : {22, 23, 24, 25})
                   EXPECT_FALSE(colourNear(pixelAt(shot, 26, 31), cellColour(cell)));
               sendKey(w, Qt::Key_Escape);
           });
}

}  // namespace
