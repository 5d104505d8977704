// The display filter dialog against the development server: the flag table both ways, bits no box
// names, the rules that keep a choice non-empty, the fixed masks, the transit box that only a trustee
// may use, and the result that tells the caller whether to refresh.
#include "Client/Dialogs/DialogFilter.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "ShellDialogFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the filter dialog with clicks and keys and checks what it shows, what it stores and what
// its run returns. A test that needs a certain mask puts it into the preferences before the dialog
// is constructed; runFilter then opens the dialog, works on it and ends it. The outcome is read
// back from the boxes, the stored FilterParam and the preferences in memory. User anna is a
// trustee and bernd is not, which decides about the transit box.
constexpr uint32_t kDefaultMask = 0x301FB;
constexpr int32_t kAbsent = -12345;

// The boxes with the bit each stands for, as the filter's table gives them.
struct TableRow
{
    // The number getCheckBoxById takes. 20 has no row, since it is the box for the entry limit and
    // stands for no bit of the mask.
    int box;
    // One of the two is 0 in each row. checkedBit is set in the mask while the box is on,
    // uncheckedBit while it is off, so box 7 shows a tick when 0x200 is missing.
    uint32_t checkedBit, uncheckedBit;
};
const TableRow kTable[] = {
    {1, 0x2, 0},       {2, 0x1, 0},       {3, 0x20, 0},      {4, 0x40, 0},      {5, 0x10000, 0},
    {6, 0x20000, 0},   {7, 0, 0x200},     {11, 0, 0x800},    {9, 0, 0x400},     {13, 0, 0x1000},
    {8, 0, 0x2000},    {10, 0, 0x4000},   {12, 0, 0x8000},   {14, 0, 0x8000000}, {18, 0x80, 0},
    {19, 0x100, 0},    {15, 0x4, 0},      {16, 0x8, 0},      {17, 0x10, 0},     {21, 0, 0x100000},
    {22, 0, 0x80000},  {23, 0, 0x40000},
};

// Runs the dialog: `act` works on it while it shows, then OK (or Escape) ends it. Answers the result.
int runFilter(CApplicationDelegate& app, const std::function<void(CDialogFilter&)>& act, bool ok = true)
{
    CDialogFilter d(app);
    // Set up before runModal, which returns only after the dialog has ended. The references it
    // captures are still alive when it runs inside that call.
    ModalLoop::answerNextWith([&](QWidget* window) {
        act(d);
        if (ok)
            clickOnItsPage(d.getButton(DialogFlag::OK));
        else
            QTest::keyClick(window, Qt::Key_Escape);
    });
    return d.runModal();
}

std::vector<bool> shownBoxes(const CDialogFilter& d)
{
    std::vector<bool> shown;
    for (int box = 1; box <= 23; ++box)
        shown.push_back(d.isButtonChecked(box));
    return shown;
}

// The mask is kept under the server's name as a signed number. The cast gives back the same 32
// bits, so a mask with 0x80000000 compares equal and a missing key reads as uint32_t(kAbsent).
uint32_t storedMask(CApplicationDelegate& app)
{
    return uint32_t(GetServerProfileInt32("", app.getAccount()->getServerName(), "FilterParam", kAbsent));
}

}  // namespace

TEST(DisplayFilter, EachBoxShowsAndStoresItsOwnBit)
{
    ShellDialogFixture f("anna");
    for (const TableRow& row : kTable) {
        SCOPED_TRACE(row.box);
        const uint32_t bit = row.checkedBit | row.uncheckedBit;
        // Each box is clicked from either state. Only one bit differs from the default, in which
        // no group of boxes is all off, so the rule that keeps a choice non-empty never steps in.
        // For box 7 the masks are 0x301FB and 0x303FB, and each run ends with the other one.
        for (const uint32_t mask : {kDefaultMask, kDefaultMask ^ bit}) {
            f.app->preferences().setDisplayFilter(mask);
            bool shown = false;
            const int result = runFilter(*f.app, [&](CDialogFilter& d) {
                shown = d.isButtonChecked(row.box);
                clickOnItsPage(d.getCheckBoxById(row.box));
            });
            EXPECT_EQ(shown, row.checkedBit ? (mask & bit) != 0 : !(mask & bit)) << std::hex << mask;
            EXPECT_EQ(result, DialogResult::OK);
            EXPECT_EQ(storedMask(*f.app), mask ^ bit) << std::hex << mask;
            EXPECT_EQ(f.app->preferences().getDisplayFilter(), mask ^ bit);
        }
    }
}

TEST(DisplayFilter, BitsNoBoxNamesSurviveAndAnUnchangedOkEndsWithTwo)
{
    ShellDialogFixture f("anna");
    // E-mails off, read off, the high bit and a bit of no box on.
    const uint32_t mask = (kDefaultMask | 0x800 | 0x200000 | 0x80000000u) & ~0x20u;
    // The mask comes to 0x802309DB. No row of kTable has 0x200000 or 0x80000000, so the dialog
    // must carry these two through untouched.
    f.app->preferences().setDisplayFilter(mask);
    std::vector<bool> shown;
    // OK is clicked here, yet the result is Cancel: it tells the caller that the filter is as
    // before and needs no refresh.
    EXPECT_EQ(runFilter(*f.app, [&](CDialogFilter& d) { shown = shownBoxes(d); }), DialogResult::Cancel);
    EXPECT_EQ(storedMask(*f.app), mask);
    EXPECT_FALSE(shown[11 - 1]);  // e-mails
    EXPECT_FALSE(shown[3 - 1]);   // read
    EXPECT_TRUE(shown[4 - 1]);    // unread
    EXPECT_FALSE(shown[15 - 1]);  // only conclusions
    EXPECT_TRUE(shown[17 - 1]);   // transit entries of all users: a trustee keeps them

    // Unchecking the fax type sets its bit; the others stay.
    EXPECT_EQ(runFilter(*f.app, [](CDialogFilter& d) { clickOnItsPage(d.getCheckBoxById(7)); }), DialogResult::OK);
    EXPECT_EQ(storedMask(*f.app), mask | 0x200);
}

TEST(DisplayFilter, AnUnchangedOkStillWritesAndCancelWritesNothing)
{
    ShellDialogFixture f("anna");
    const QString server = f.app->getAccount()->getServerName();
    EXPECT_EQ(runFilter(*f.app, [](CDialogFilter& d) { clickOnItsPage(d.getCheckBoxById(2)); }, false),
              DialogResult::Cancel);
    EXPECT_EQ(storedMask(*f.app), uint32_t(kAbsent));
    EXPECT_EQ(GetProfileInt32("Settings", "MaxEntries", kAbsent), kAbsent);
    EXPECT_EQ(f.app->preferences().getDisplayFilter(), kDefaultMask);

    // The result is Cancel as after Escape, so only the stored keys tell the two runs apart: the
    // mask and the limit of 5000 are now written.
    EXPECT_EQ(runFilter(*f.app, [](CDialogFilter&) {}), DialogResult::Cancel);
    EXPECT_EQ(storedMask(*f.app), kDefaultMask);
    EXPECT_EQ(GetProfileInt32("Settings", "MaxEntries", kAbsent), 5000);
    EXPECT_EQ(GetProfileInt32("Settings", "AllEntries", kAbsent), 0);
}

TEST(DisplayFilter, ABoxAndItsPartnerAreNeverBothOff)
{
    ShellDialogFixture f("anna");
    const struct
    {
        const char* name;
        // Clicked in this order, all of them on at the start. The click that would empty a group
        // switches the others back on: with 21 and 22 off, clicking 23 leaves 23 off and brings 21
        // and 22 back.
        std::vector<int> clicks;
        std::vector<int> on, off;
    } cases[] = {
        {"correct, then incorrect", {2, 1}, {2}, {1}},
        {"unread, then read", {4, 3}, {4}, {3}},
        {"without, then with attachment", {6, 5}, {6}, {5}},
        {"not archived, then archived", {19, 18}, {19}, {18}},
        {"one of a pair", {3}, {4}, {3}},
        {"the three priorities", {21, 22, 23}, {21, 22}, {23}},
        {"two priorities", {23, 21}, {22}, {21, 23}},
        {"every document type", {7, 8, 9, 10, 11, 12, 13, 14}, {7, 8, 9, 10, 11, 12, 13}, {14}},
        {"all but one type", {7, 8, 9, 10, 11, 12, 13}, {14}, {7, 8, 9, 10, 11, 12, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogFilter d(*f.app);
        for (int box : c.clicks)
            clickOnItsPage(d.getCheckBoxById(box));
        for (int box : c.on)
            EXPECT_TRUE(d.isButtonChecked(box)) << box;
        for (int box : c.off)
            EXPECT_FALSE(d.isButtonChecked(box)) << box;
        d.window()->hide();
    }
}

TEST(DisplayFilter, TheLimitBoxSwitchesTheFieldAndATextThatIsNoNumberStoresZero)
{
    ShellDialogFixture f("anna");
    // true means all entries, so the limit box starts unchecked and its field disabled, though the
    // field still shows the 300.
    f.app->preferences().setMaximalDisplayEntries(300, true);
    EXPECT_EQ(runFilter(*f.app, [](CDialogFilter& d) {
                  EXPECT_FALSE(d.isButtonChecked(DisplayFilter::kLimitBox));
                  EXPECT_FALSE(d.maxEntriesEdit()->isEnabled());
                  EXPECT_EQ(d.maxEntriesEdit()->text(), QStringLiteral("300"));
                  clickOnItsPage(d.getCheckBoxById(DisplayFilter::kLimitBox));
                  EXPECT_TRUE(d.maxEntriesEdit()->isEnabled());
                  d.maxEntriesEdit()->selectAll();
                  QTest::keyClicks(d.maxEntriesEdit(), QStringLiteral("many"));
              }),
              DialogResult::OK);
    EXPECT_FALSE(f.app->preferences().allEntries());
    // The typed word replaces the selected 300 and is no number, so the limit becomes 0 and does
    // not fall back to the old value.
    EXPECT_EQ(f.app->preferences().getMaximalDisplayEntries(), 0u);
    EXPECT_EQ(GetProfileInt32("Settings", "MaxEntries", kAbsent), 0);
}

TEST(DisplayFilter, ShowAllAndPredefinedGiveTheTransitEntriesOnlyToATrustee)
{
    const struct
    {
        const char* user;
        bool predefined;
        // The trustee's masks have 0x10, the bit of box 17, and the others lack it: 0x301FB
        // against 0x301EB. Predefined adds 0x4, the bit of box 15.
        uint32_t mask;
        bool limitOn;
    } cases[] = {
        {"anna", false, 0x301FB, false},
        {"anna", true, 0x301FF, true},
        {"bernd", false, 0x301EB, false},
        {"bernd", true, 0x301EF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + (c.predefined ? " predefined" : " show all"));
        ShellDialogFixture f(c.user);
        // A narrow filter with the limit in the other state.
        f.app->preferences().setDisplayFilter(0x8000021);
        // The second argument is the all-entries flag. Predefined starts without a limit and show
        // all with one, so the button has to switch it in both cases.
        f.app->preferences().setMaximalDisplayEntries(120, c.predefined);
        uint32_t shownMask = 0;
        const int result = runFilter(*f.app, [&](CDialogFilter& d) {
            clickOnItsPage(c.predefined ? d.predefinedButton() : d.showAllButton());
            // Gathers the boxes into param(), which makes the effect of the button readable before
            // OK is clicked.
            d.getCheckBoxParamFlags();
            shownMask = d.param();
            EXPECT_EQ(d.isButtonChecked(DisplayFilter::kLimitBox), c.limitOn);
            EXPECT_EQ(d.maxEntriesEdit()->isEnabled(), c.limitOn);
        });
        EXPECT_EQ(result, DialogResult::OK);
        EXPECT_EQ(shownMask, c.mask) << std::hex << shownMask;
        EXPECT_EQ(storedMask(*f.app), c.mask) << std::hex << storedMask(*f.app);
        EXPECT_EQ(f.app->preferences().allEntries(), !c.limitOn);
        EXPECT_EQ(f.app->preferences().getMaximalDisplayEntries(), c.predefined ? 5000u : 120u);
    }
}

TEST(DisplayFilter, WithoutTheTrusteeOptionTheTransitBoxIsOffAndCannotBeChanged)
{
    {
        ShellDialogFixture f("bernd");
        ASSERT_FALSE(f.app->getAccount()->getUserOptions() & DisplayFilter::kTrusteeOption);
        // Both start as the opposite of what is expected, so the test fails if the lambda does not
        // run.
        bool enabled = true, shown = true;
        // The stored default has the transit bit, which the dialog drops: a change, so it ends with 1.
        const int result = runFilter(*f.app, [&](CDialogFilter& d) {
            enabled = d.getCheckBoxById(DisplayFilter::kTransitBox)->isEnabled();
            shown = d.isButtonChecked(DisplayFilter::kTransitBox);
            clickOnItsPage(d.getCheckBoxById(DisplayFilter::kTransitBox));
        });
        EXPECT_FALSE(enabled);
        EXPECT_FALSE(shown);
        EXPECT_EQ(result, DialogResult::OK);
        EXPECT_EQ(storedMask(*f.app), kDefaultMask & ~DisplayFilter::kTransitAllUsers);
        // Now nothing changes any more.
        EXPECT_EQ(runFilter(*f.app, [](CDialogFilter&) {}), DialogResult::Cancel);
    }
    ShellDialogFixture trustee("anna");
    ASSERT_TRUE(trustee.app->getAccount()->getUserOptions() & DisplayFilter::kTrusteeOption);
    CDialogFilter d(*trustee.app);
    EXPECT_TRUE(d.getCheckBoxById(DisplayFilter::kTransitBox)->isEnabled());
    EXPECT_TRUE(d.isButtonChecked(DisplayFilter::kTransitBox));
}

TEST(DisplayFilter, NumbersOutsideTheBoxesNameNothing)
{
    ShellDialogFixture f("anna");
    CDialogFilter d(*f.app);
    // 0 and 24 lie just outside the range 1 to 23. No check follows checkButton: the call only has
    // to return.
    for (int number : {0, -1, 24, 100}) {
        EXPECT_EQ(d.getCheckBoxById(number), nullptr);
        EXPECT_FALSE(d.isButtonChecked(number));
        d.checkButton(number, true);
    }
    EXPECT_EQ(d.getCheckBoxById(20)->objectName(), QStringLiteral("mCheckMaxEntries"));
}
