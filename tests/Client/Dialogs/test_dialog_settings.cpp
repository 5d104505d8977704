// The settings dialog: what an empty store shows, the four settings stored the moment they change
// (and kept by Cancel), the rest stored on OK with a refresh of the main view only where the lists
// change, the line width with one default, the calendar keys written only when changed, and the
// initials as a text or as a text module found on the development server.
#include "Common/Appearance.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/Dialogs/ConfirmationList.h"
#include "Client/Dialogs/DialogSettings.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "ShellDialogFixture.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountSettings.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

namespace {

// Read back as the default of GetProfileInt32, this number means the key is not in the store. It
// must differ from every value the tests store: 0 and -1 would not do, since 0 is a switched-off
// setting and -1 a line width that is switched off.
constexpr int32_t kAbsent = -12345;
constexpr const char* kFormatting = "MessageEditor\\Formatting";

// Looks a widget up by its object name and its type together, so a check box asked for as a
// QLineEdit counts as not found. The EXPECT only records the failure. The null pointer is still
// returned, and a caller that goes straight on with it will crash.
template <class W>
W* outlet(const CDialogBase& d, const char* name)
{
    W* found = d.view()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs the dialog: `act` works on it while it shows, then OK (or Escape) ends it.
int runSettings(CApplicationDelegate& app, const std::function<void(CDialogSettings&)>& act, bool ok = true)
{
    // The widgets take their values while the dialog is constructed, so a test must write its
    // stored values before it calls this helper.
    CDialogSettings d(app);
    // The answer has to be registered before runModal, which returns only once the dialog has
    // ended. Capturing by reference is fine for the same reason: the dialog and the action both
    // outlive the call.
    ModalLoop::answerNextWith([&](QWidget* window) {
        act(d);
        if (ok)
            clickOnItsPage(d.getButton(DialogFlag::OK));
        else
            QTest::keyClick(window, Qt::Key_Escape);
    });
    return d.runModal();
}

// The old text is selected first so that the typed keys replace it. Without that, 60 typed into a
// field showing 78 would be added to the 78.
void typeInto(QLineEdit* field, const QString& text)
{
    clickOnItsPage(field);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Chooses an item of a pop-up as a user does (the pop-up reports the choice).
void choose(QComboBox* popup, int index)
{
    clickOnItsPage(popup);
    popup->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand. It also goes out when the index is the one already shown, which the case of choosing
    // the same working day start again depends on.
    Q_EMIT popup->activated(index);
}

// Clicks the row of a check-box list that stands for the setting.
void clickRow(CConfirmationList* list, const char* setting)
{
    clickOnItsPage(list);
    const QList<ConfirmationListItemPtr> rows = list->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->settingName() == QLatin1String(setting)) {
            // Position i in rows() is used as the model row as well, so both must keep the same
            // order. visualRect answers in viewport coordinates, which is why the click goes to
            // the viewport and not to the list itself.
            const QRect cell = list->visualRect(list->model()->index(i, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    // Reached only when no row carries the setting, because a match returns right after its click.
    ADD_FAILURE() << "no row " << setting;
}

// The map is sorted by setting name, so a comparison ignores the order of the rows but still fails
// on a missing or an extra one. Two rows with the same name would collapse into one, with the
// later state winning.
QMap<QString, bool> rowStates(CConfirmationList* list)
{
    QMap<QString, bool> states;
    for (const ConfirmationListItemPtr& row : list->rows())
        states.insert(row->settingName(), row->checked());
    return states;
}

}  // namespace

TEST(SettingsDialog, AnEmptyStoreShowsTheDefaults)
{
    ShellDialogFixture f;
    // This dialog is never shown. All the values below are those the constructor has put into the
    // widgets.
    CDialogSettings d(*f.app);
    EXPECT_EQ(d.window()->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(outlet<QComboBox>(d, "mThemes")->count(), kThemeCount);
    EXPECT_EQ(outlet<QComboBox>(d, "mThemes")->currentIndex(), 0);
    EXPECT_EQ(outlet<QSlider>(d, "mHueValueSlider")->value(), 0);
    for (int i = 0; i < 5; ++i) {
        // A missing key selects swatch 3. That differs from a stored number outside the swatches,
        // which shows swatch 0.
        EXPECT_EQ(d.surface(i)->isChecked(), i == 3) << i;
        const int grey = SettingsDefaults::kSurfaceGreys[i];
        EXPECT_EQ(d.surface(i)->programSurfaceColor(), QColor(grey, grey, grey)) << i;
    }
    EXPECT_TRUE(outlet<QCheckBox>(d, "mSoundButtonEnabled")->isChecked());
    EXPECT_TRUE(outlet<QCheckBox>(d, "mFlatFavbar")->isChecked());
    EXPECT_FALSE(outlet<QCheckBox>(d, "mRealDateButton")->isChecked());
    EXPECT_FALSE(outlet<QCheckBox>(d, "mFullEmailName")->isChecked());
    EXPECT_FALSE(outlet<QCheckBox>(d, "mPreviewDblClickButton")->isChecked());
    // Questions start switched on while the histories below start switched off. A click on a row
    // therefore stores 0 for a question and turns a history on.
    const QMap<QString, bool> confirmations{{"QueryForward", true}, {"CheckSubject", true}, {"QueryReplyAll", true}};
    EXPECT_EQ(rowStates(outlet<CConfirmationList>(d, "mConfirmationList")), confirmations);
    const QMap<QString, bool> history{{"SubjectMRU", false}, {"ContactMRU", false}};
    EXPECT_EQ(rowStates(outlet<CConfirmationList>(d, "mEditorConfirmationList")), history);
    EXPECT_EQ(outlet<QLineEdit>(d, "mMaxTextEdit")->text(), QStringLiteral("78"));
    EXPECT_FALSE(outlet<QCheckBox>(d, "mMaxTextLine")->isChecked());
    // In the half-hour list 08:00 is item 16 and 18:00 is item 36. The calendar test further down
    // chooses by these item numbers.
    EXPECT_EQ(outlet<QComboBox>(d, "mCalendarPopupWorkTimesStart")->currentText(), QStringLiteral("08:00"));
    EXPECT_EQ(outlet<QComboBox>(d, "mCalendarPopupWorkTimesEnd")->currentText(), QStringLiteral("18:00"));
    EXPECT_TRUE(outlet<QCheckBox>(d, "mCalendarCheckReminder")->isChecked());
    EXPECT_EQ(outlet<QComboBox>(d, "mCalendarPopupReminder")->currentIndex(), 3);
    EXPECT_EQ(outlet<QComboBox>(d, "mCalendarPopupReminder")->currentText(), QStringLiteral("15 minutes"));
    EXPECT_EQ(outlet<QComboBox>(d, "mCalendarPopupBackground")->currentIndex(), 2);
    EXPECT_TRUE(outlet<QLineEdit>(d, "mInititials")->text().isEmpty());
    EXPECT_FALSE(outlet<QLineEdit>(d, "mInititials")->isReadOnly());
}

TEST(SettingsDialog, TheFixedListsHoldTheirItems)
{
    QComboBox times, durations;
    CDialogSettings::fillWorkTimePopup(&times);
    CDialogSettings::fillDurationPopup(&durations);
    // Item i stands for i times 30 minutes, and 24 hours give 48 items. Item 17 is 510 minutes,
    // hence 08:30.
    ASSERT_EQ(times.count(), 48);
    EXPECT_EQ(times.itemText(0), QStringLiteral("00:00"));
    EXPECT_EQ(times.itemText(17), QStringLiteral("08:30"));
    EXPECT_EQ(times.itemText(47), QStringLiteral("23:30"));
    ASSERT_EQ(durations.count(), 35);
    // The list changes its unit twice. Items 0 to 4 are minutes, items 5 to 27 are hours (the
    // index less 4, so 27 is 23 hours), and items 28 to 34 are days (the index less 27, so 34 is 7
    // days). That makes 5 + 23 + 7 = 35 items.
    const std::pair<int, const char*> items[] = {{0, "0 minutes"}, {4, "30 minutes"}, {5, "1 hour"},
                                                 {6, "2 hours"},   {27, "23 hours"},  {28, "1 day"},
                                                 {29, "2 days"},   {34, "7 days"}};
    for (const auto& [index, shown] : items)
        EXPECT_EQ(durations.itemText(index), QString::fromLatin1(shown)) << index;
}

TEST(SettingsDialog, FourSettingsAreStoredAtOnceAndCancelKeepsThem)
{
    ShellDialogFixture f("anna", true);
    const int result = runSettings(
        *f.app,
        [&](CDialogSettings& d) {
            choose(outlet<QComboBox>(d, "mThemes"), 4);
            // These checks run while the dialog is still open, so they show that the value reached
            // the store before any button ended the dialog. The current theme is checked next to
            // the key because both must change together.
            EXPECT_EQ(GetProfileInt32("Settings", "Layout", kAbsent), 4);
            EXPECT_EQ(GetCurrentThemeNumber(), 4);

            auto* slider = outlet<QSlider>(d, "mHueValueSlider");
            clickOnItsPage(slider);
            // The End key takes the slider to its maximum, so the 100 stored here also pins the
            // upper end of its range.
            QTest::keyClick(slider, Qt::Key_End);
            EXPECT_EQ(GetProfileInt32("Settings", "LayoutAlpha", kAbsent), 100);
            QTest::keyClick(slider, Qt::Key_PageDown);
            // The size of a page step is left open, so the key is compared with whatever the
            // slider now shows. The store holds a percentage and GetThemeAlphaValue the fraction:
            // 100 in the store is 1.0 there.
            EXPECT_EQ(GetProfileInt32("Settings", "LayoutAlpha", kAbsent), slider->value());
            EXPECT_FLOAT_EQ(GetThemeAlphaValue(), float(slider->value()) / 100.0f);

            clickOnItsPage(d.surface(1));
            EXPECT_EQ(GetProfileInt32("Settings", "LayoutIndexNew", kAbsent), 1);
            EXPECT_EQ(GetSurfaceIndex(), 1);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(d.surface(i)->isChecked(), i == 1) << i;
            // Theme, hue and surface have all been changed by now, yet the frame has been adjusted
            // just once in total.
            EXPECT_EQ(f.mainView->frameAdjustments, 1);
            // A click on the swatch already chosen keeps it chosen.
            clickOnItsPage(d.surface(1));
            EXPECT_TRUE(d.surface(1)->isChecked());

            clickOnItsPage(outlet<QCheckBox>(d, "mSoundButtonEnabled"));
            // On an empty store the box starts checked, so a single click stores 0.
            EXPECT_EQ(GetProfileInt32("Settings", "PlaySndOnNMsg", kAbsent), 0);

            // This click is the counterpart to the four settings above. The dialog then ends with
            // Escape, and both the key and the preference must be as they were before.
            clickOnItsPage(outlet<QCheckBox>(d, "mFlatFavbar"));
        },
        false);
    EXPECT_EQ(result, DialogResult::Cancel);
    EXPECT_EQ(GetProfileInt32("Settings", "Layout", kAbsent), 4);
    EXPECT_EQ(GetProfileInt32("Settings", "LayoutIndexNew", kAbsent), 1);
    EXPECT_EQ(GetProfileInt32("Settings", "PlaySndOnNMsg", kAbsent), 0);
    // The number depends on the slider's page step, so only the presence of the key is checked.
    EXPECT_NE(GetProfileInt32("Settings", "LayoutAlpha", kAbsent), kAbsent);
    // What waits for OK is not stored.
    EXPECT_EQ(GetProfileInt32("Settings", "TopBarFlat", kAbsent), kAbsent);
    EXPECT_TRUE(f.app->preferences().isTopBarFlat());
    EXPECT_EQ(f.mainView->refreshes, 0);
}

TEST(SettingsDialog, AStoredSurfaceOutsideTheSwatchesShowsTheFirstAndIsLeftAlone)
{
    // Each pair is the stored number and the swatch shown for it. Valid numbers run from 0 to 4,
    // so 7 and -1 both fall back to swatch 0.
    const std::pair<int32_t, int> cases[] = {{1, 1}, {4, 4}, {0, 0}, {7, 0}, {-1, 0}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        ShellDialogFixture f;
        WriteProfileInt32("Settings", "LayoutIndexNew", stored);
        // A structured binding cannot be captured implicitly by a lambda in C++17, so shown is
        // copied through an init capture.
        EXPECT_EQ(runSettings(*f.app, [&, shown = shown](CDialogSettings& d) {
                      for (int i = 0; i < 5; ++i)
                          EXPECT_EQ(d.surface(i)->isChecked(), i == shown) << i;
                  }),
                  DialogResult::OK);
        // OK must not write the swatch on display back. A stored 7 shows as swatch 0 but has to
        // stay 7 in the store.
        EXPECT_EQ(GetProfileInt32("Settings", "LayoutIndexNew", kAbsent), stored);
    }
}

TEST(SettingsDialog, OkStoresTheRestAndRefreshesOnlyForTheListSettings)
{
    const struct
    {
        const char* name;
        // At most one of box and row is set in a case. Both are null in the last one, which shows
        // what OK does when only the telephone field was edited.
        const char* box;  // a check box to click, or
        const char* row;  // a row of a list to click
        bool refresh;
    } cases[] = {
        {"double click in the reading pane", "mPreviewDblClickButton", nullptr, true},
        {"full e-mail names", "mFullEmailName", nullptr, true},
        {"absolute dates", "mRealDateButton", nullptr, true},
        {"flat favourites bar", "mFlatFavbar", nullptr, false},
        {"a confirmation", nullptr, "QueryReplyAll", false},
        {"a history", nullptr, "ContactMRU", false},
        {"nothing", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts the refresh counter at zero and the store empty, so
        // no case sees the clicks of the one before.
        ShellDialogFixture f("anna", true);
        const int result = runSettings(*f.app, [&](CDialogSettings& d) {
            if (c.box)
                clickOnItsPage(outlet<QCheckBox>(d, c.box));
            // The ending MRU picks the list: the histories have their rows in the editor's list,
            // the questions theirs in the general one.
            if (c.row)
                clickRow(outlet<CConfirmationList>(d, QByteArray(c.row).endsWith("MRU") ? "mEditorConfirmationList"
                                                                                        : "mConfirmationList"),
                         c.row);
            // The field is typed into in every case, the one called nothing included. Zero
            // refreshes there show that a stored change alone does not refresh the main view.
            typeInto(outlet<QLineEdit>(d, "mTapiEdit"), QStringLiteral("+49 30 555"));
        });
        EXPECT_EQ(result, DialogResult::OK);
        EXPECT_EQ(f.mainView->refreshes, c.refresh ? 1 : 0);
        // True when this case clicked the named box. The test of c.box keeps the row cases, where
        // it is null, at false.
        const auto flipped = [&](const char* which) { return c.box && QByteArray(c.box) == which; };
        EXPECT_EQ(f.app->preferences().isPreviewDblClick(), flipped("mPreviewDblClickButton"));
        EXPECT_EQ(f.app->preferences().isFullEmailNames(), flipped("mFullEmailName"));
        EXPECT_EQ(f.app->preferences().isAbsoluteDate(), flipped("mRealDateButton"));
        // The flat bar starts switched on and the three settings above start switched off, so a
        // click has the opposite result here and the expectation is negated.
        EXPECT_EQ(f.app->preferences().isTopBarFlat(), !flipped("mFlatFavbar"));
        // With kAbsent as the default, a 1 can only come from the store. OK therefore writes this
        // key even when its box was not touched.
        EXPECT_EQ(GetProfileInt32("Settings", "TopBarFlat", kAbsent), flipped("mFlatFavbar") ? 0 : 1);
        EXPECT_EQ(GetProfileInt32("Preview", "DblClkOpen", kAbsent), flipped("mPreviewDblClickButton") ? 1 : 0);
        const bool row = c.row != nullptr;
        EXPECT_EQ(GetProfileInt32("Settings", "QueryReplyAll", kAbsent), row && QByteArray(c.row) == "QueryReplyAll" ? 0 : 1);
        EXPECT_EQ(GetProfileInt32("Settings", "QueryForward", kAbsent), 1);
        EXPECT_EQ(f.app->preferences().isStoreContactHistory(), row && QByteArray(c.row) == "ContactMRU");
        EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "SubjectMRU", kAbsent), 0);
        EXPECT_EQ(f.app->preferences().ectFrom(), QStringLiteral("+49 30 555"));
        // The sound setting is stored by its own click and not by OK, so without that click the
        // key stays absent.
        EXPECT_EQ(GetProfileInt32("Settings", "PlaySndOnNMsg", kAbsent), kAbsent);
    }
}

TEST(SettingsDialog, TheLineWidthHasOneDefaultAndAWidthSwitchedOffStaysOff)
{
    const struct
    {
        const char* name;
        // stored is the width in use, where -1 means switched off, and saved is the width
        // remembered for that time. The field shows the width in use if there is one, then the
        // remembered one, then 78: 72 with 50 shows 72, -1 with 66 shows 66.
        int32_t stored, saved;  // kAbsent: not stored
        const char* shown;
        const char* typed;      // null: left as it is
        // A typed width goes to both keys unless the width is switched off. With -1 stored, typing
        // 60 leaves CharsPerLine at -1 and changes only SavedCharsPerLine to 60. Text that is no
        // number counts as 0, so "wide" stores 0 in both.
        int32_t charsPerLine, savedAfter;
    } cases[] = {
        {"nothing stored", kAbsent, kAbsent, "78", "60", 60, 60},
        {"nothing stored, unchanged", kAbsent, kAbsent, "78", nullptr, 78, 78},
        {"switched off", -1, kAbsent, "78", "60", -1, 60},
        {"switched off, remembered width", -1, 66, "66", nullptr, -1, 66},
        {"a width", 72, 50, "72", "60", 60, 60},
        {"a width, no number typed", 72, kAbsent, "72", "wide", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellDialogFixture f;
        // For kAbsent nothing is written at all, so the dialog finds the key really missing and
        // not holding an odd number.
        if (c.stored != kAbsent)
            WriteProfileInt32(kFormatting, "CharsPerLine", c.stored);
        if (c.saved != kAbsent)
            WriteProfileInt32(kFormatting, "SavedCharsPerLine", c.saved);
        QString shown;
        runSettings(*f.app, [&](CDialogSettings& d) {
            auto* width = outlet<QLineEdit>(d, "mMaxTextEdit");
            // Read before anything is typed, since this is the width the dialog opened with.
            shown = width->text();
            if (c.typed)
                typeInto(width, QString::fromLatin1(c.typed));
            // The box starts unchecked, so this click must store a 1 in every case, whatever
            // happens to the width.
            clickOnItsPage(outlet<QCheckBox>(d, "mMaxTextLine"));
        });
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_EQ(GetProfileInt32(kFormatting, "CharsPerLine", kAbsent), c.charsPerLine);
        EXPECT_EQ(GetProfileInt32(kFormatting, "SavedCharsPerLine", kAbsent), c.savedAfter);
        EXPECT_EQ(GetProfileInt32(kFormatting, "MarginLineVis", kAbsent), 1);
    }
}

TEST(SettingsDialog, CalendarKeysAreWrittenOnlyWhenChanged)
{
    // The order matters: the field written in the cases below is an index into this table.
    const char* const kKeys[][2] = {{"Calendar", "CalendarWorkFrom"},
                                    {"Calendar", "CalendarWorkTo"},
                                    {"Calendar", "CalendarColorIdx"},
                                    {"MessageEditor\\CalendarSettings", "DefaultReminderValue"},
                                    {"MessageEditor\\CalendarSettings", "DefaultReminder"}};
    const struct
    {
        const char* name;
        const char* popup;  // chosen item below, or
        // What is stored is the item's index, not a time or a number of minutes: 07:00 is stored
        // as 14, and a lead time of one day as 28. Item 16 is the 08:00 already shown, so choosing
        // it again writes nothing.
        int item;
        bool reminderBox;   // the reminder box clicked
        int written;        // index into kKeys, -1 none
        // Working hours and background refresh the main view. The two reminder keys do not.
        bool refresh;
    } cases[] = {
        {"nothing", nullptr, 0, false, -1, false},
        {"the same working day start again", "mCalendarPopupWorkTimesStart", 16, false, -1, false},
        {"working day start", "mCalendarPopupWorkTimesStart", 14, false, 0, true},
        {"working day end", "mCalendarPopupWorkTimesEnd", 40, false, 1, true},
        {"background", "mCalendarPopupBackground", 5, false, 2, true},
        {"lead time", "mCalendarPopupReminder", 28, false, 3, false},
        {"reminder off", nullptr, 0, true, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellDialogFixture f("anna", true);
        runSettings(*f.app, [&](CDialogSettings& d) {
            if (c.popup)
                choose(outlet<QComboBox>(d, c.popup), c.item);
            if (c.reminderBox)
                clickOnItsPage(outlet<QCheckBox>(d, "mCalendarCheckReminder"));
        });
        for (int k = 0; k < 5; ++k) {
            const int32_t value = GetProfileInt32(kKeys[k][0], kKeys[k][1], kAbsent);
            // For -1 this never holds, so all five keys must be absent. The reminder box starts
            // checked, and clicking it stores 0.
            if (k == c.written)
                EXPECT_EQ(value, c.reminderBox ? 0 : c.item) << kKeys[k][1];
            else
                EXPECT_EQ(value, kAbsent) << kKeys[k][1];
        }
        EXPECT_EQ(f.mainView->refreshes, c.refresh ? 1 : 0);
    }
}

TEST(SettingsDialog, InitialsAreATextOrATextModuleOnTheServer)
{
    ShellDialogFixture f;
    CAccount& account = *f.app->getAccount();
    const QString folder = f.s.makeFolder(QStringLiteral("txtmdl"));
    DevMail module;
    module.record.setKind(SR_KIND_EMAIL);
    module.subject = QStringLiteral("Kind regards, A. B.");
    // A mail in the store serves as the text module. Its item path without an extension is what
    // the chooser returns further down.
    const auto stored = DevMailFixture::storeMail(f.s.store(), folder, module);
    ASSERT_TRUE(stored.has_value());

    // Typed initials: the text, and no path.
    runSettings(*f.app, [](CDialogSettings& d) { typeInto(outlet<QLineEdit>(d, "mInititials"), QStringLiteral("AB")); });
    QString text, path;
    account.settings().getServerProfileString("UserSignature", QString(), text);
    account.settings().getServerProfileString("UserSignaturePath", QString(), path);
    EXPECT_EQ(text, QStringLiteral("AB"));
    EXPECT_TRUE(path.isEmpty());

    // Without the editor's chooser no module can be chosen; with it, the module's subject shows,
    // read-only, and its path is stored while the typed text stays.
    {
        // The chooser is not set yet, and a dialog built in that state has its button disabled.
        // The inner block ends this dialog before the chooser is put in place.
        CDialogSettings d(*f.app);
        EXPECT_FALSE(outlet<QAbstractButton>(d, "mTemplDialog")->isEnabled());
    }
    // Set before the next dialog is built, so that its button can be clicked. The lambda refers to
    // locals of this test and is taken out again after the run, as it must not be called once they
    // are gone.
    textModuleChooser() = [&](QWidget*) {
        return std::optional<TextModuleChoice>(TextModuleChoice{module.subject, stored->item});
    };
    bool readOnly = false;
    runSettings(*f.app, [&](CDialogSettings& d) {
        clickOnItsPage(outlet<QAbstractButton>(d, "mTemplDialog"));
        EXPECT_EQ(outlet<QLineEdit>(d, "mInititials")->text(), module.subject);
        readOnly = outlet<QLineEdit>(d, "mInititials")->isReadOnly();
    });
    textModuleChooser() = nullptr;
    EXPECT_TRUE(readOnly);
    account.settings().getServerProfileString("UserSignature", QString(), text);
    account.settings().getServerProfileString("UserSignaturePath", QString(), path);
    EXPECT_EQ(text, QStringLiteral("AB"));
    // The chooser hands over the bare item path, and the dialog stores it with the extension .0tx
    // added.
    EXPECT_EQ(path, stored->item + QStringLiteral(".0tx"));

    // Opened again, the subject comes from the server; the clear button makes the field editable
    // and stores empty initials with an empty path.
    runSettings(*f.app, [&](CDialogSettings& d) {
        auto* initials = outlet<QLineEdit>(d, "mInititials");
        EXPECT_TRUE(initials->isReadOnly());
        // The stored path makes the field read-only at once, but the subject has to be fetched
        // from the server, so the text is waited for.
        EXPECT_TRUE(waitFor([&] { return initials->text() == module.subject; })) << initials->text().toStdString();
        clickOnItsPage(outlet<QAbstractButton>(d, "mClearField"));
        EXPECT_TRUE(initials->text().isEmpty());
        EXPECT_FALSE(initials->isReadOnly());
    });
    account.settings().getServerProfileString("UserSignature", QString(), text);
    account.settings().getServerProfileString("UserSignaturePath", QString(), path);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(path.isEmpty());

    // A path whose item is gone shows nothing and is stored again as it was.
    const QString gone = folder + QStringLiteral("\\gone.0tx");
    // Only the path is written. The text is already empty from the run before.
    account.settings().writeServerProfileString("UserSignaturePath", gone);
    runSettings(*f.app, [](CDialogSettings& d) {
        spinFor(100);  // the server's answer arrives meanwhile
        EXPECT_TRUE(outlet<QLineEdit>(d, "mInititials")->text().isEmpty());
        EXPECT_TRUE(outlet<QLineEdit>(d, "mInititials")->isReadOnly());
    });
    account.settings().getServerProfileString("UserSignaturePath", QString(), path);
    // The failed lookup must not cost the user the stored path, so OK writes the same path back
    // although the field is empty.
    EXPECT_EQ(path, gone);
}

TEST(SettingsDialog, TheCheckBoxListIsASoundModel)
{
    CConfirmationList* list = CBaseTableView::create<CConfirmationList>();
    // The list has no parent to delete it, so the pointer owns it. The tester declared after it is
    // destroyed first, while the model still exists.
    std::unique_ptr<CConfirmationList> owner(list);
    // Attached before the row is added, so the signals of the insertion are checked too. In Fatal
    // mode the first inconsistency ends the run.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto row = std::make_shared<CConfirmationListItem>();
    row->initializeWithName(QStringLiteral("CheckSubject"), QStringLiteral("Ask"), false);
    // The list shares the row object through the pointer in the variant. That is why the check at
    // the end can ask row itself whether the key press arrived.
    list->addItem(QVariant::fromValue(row));
    const QModelIndex cell = list->model()->index(0, 0);
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("Ask"));
    EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(list->model()->flags(cell) & Qt::ItemIsUserCheckable);
    // Space toggles the current row as a click does.
    list->resize(500, 100);
    list->show();
    // The key acts on the current row, so one has to be made current first.
    list->setCurrentIndex(cell);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(row->checked());
}
