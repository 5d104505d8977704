/*
 * Shows the program's settings and writes them at two different times. Theme, hue, surface and
 * sound are set as soon as their control is used, without waiting for OK. The rest is read from
 * the controls in onButtonOk, which stores it and refreshes the main view when a setting that
 * needs it has changed. The constructor finds the controls by name, fills them from profile and
 * preferences and connects them. The initials are kept in m_initials, whose text may arrive later
 * through a callback.
 */
#include "Client/Dialogs/DialogSettings.h"

#include "Common/Appearance.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/ConfirmationList.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

using namespace DialogKit;
using namespace SettingsDefaults;

namespace {

const QString kLayout = QStringLiteral("DialogSettings");

constexpr const char* kSettings = "Settings";
constexpr const char* kFormatting = "MessageEditor\\Formatting";
constexpr const char* kCalendar = "Calendar";
constexpr const char* kCalendarSettings = "MessageEditor\\CalendarSettings";

constexpr const char* kSoundKey = "PlaySndOnNMsg";
constexpr const char* kSubjectHistory = "SubjectMRU";
constexpr const char* kContactHistory = "ContactMRU";

// One check box row of a list. The setting's name is the profile key and also the name by which
// onButtonOk recognises the row again; the section is used only for reading.
struct ListRow
{
    const char* setting;
    const char* section;
    const char* key;
    int32_t defaultValue;
};
// Read from the profile here but stored through the application's preferences, so a new row also
// needs its own branch in onButtonOk.
const ListRow kEditorRows[] = {
    {kSubjectHistory, "MessageEditor\\Settings", "IDS_SETT_EDIT_STORESUBJECTHISTORY", 0},
    {kContactHistory, "MessageEditor\\Settings", "IDS_SETT_EDIT_STORECONTACTHISTORY", 0},
};
// All rows must belong to the "Settings" section, because onButtonOk writes each row of this list
// there whatever its section says.
const ListRow kConfirmationRows[] = {
    {"QueryForward", kSettings, "IDS_QUERY_FORWARD_SAME", 1},
    {"CheckSubject", kSettings, "IDS_QUERYSUBJECT", 1},
    {"QueryReplyAll", kSettings, "IDS_QUERYREPLYALL", 1},
};

// Gives null when no child has both this name and this type. The constructor uses the results
// unchecked, so the names must agree with the layout.
template <class W>
W* outlet(const QWidget* view, const char* name)
{
    return view->findChild<W*>(QString::fromLatin1(name));
}

// Only a value above zero checks the row, so a stored -1 shows as off.
ConfirmationListItemPtr newRow(const ListRow& row)
{
    auto item = std::make_shared<CConfirmationListItem>();
    item->initializeWithName(QString::fromLatin1(row.setting), text(row.key),
                             GetProfileInt32(row.section, row.setting, row.defaultValue) > 0);
    return item;
}

}  // namespace

CDialogBaseView* CDialogSettings::loadSettingsLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, &CDialogSettings::buildSettingsView);
    return loadLayout(kLayout);
}

CDialogSettings::CDialogSettings(CApplicationDelegate& app)
    : CDialogBase(loadSettingsLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_app(app)
{
    const CDialogBaseView* v = view();
    mThemes = outlet<QComboBox>(v, "mThemes");
    mHueValueSlider = outlet<QSlider>(v, "mHueValueSlider");
    // The position in this array is the surface number that is stored and passed to
    // onChangeSurface.
    const char* surfaces[5] = {"mSurface0", "mSurface1", "mSurface2", "mSurface3", "mSurface4"};
    for (int i = 0; i < 5; ++i)
        mSurfaces[i] = outlet<CSelectProgramSurface>(v, surfaces[i]);
    mFlatFavbar = outlet<QCheckBox>(v, "mFlatFavbar");
    mTapiEdit = outlet<QLineEdit>(v, "mTapiEdit");
    mClearField = outlet<QAbstractButton>(v, "mClearField");
    mTemplDialog = outlet<QAbstractButton>(v, "mTemplDialog");
    mInititials = outlet<QLineEdit>(v, "mInititials");
    mMaxTextEdit = outlet<QLineEdit>(v, "mMaxTextEdit");
    mMaxTextLine = outlet<QCheckBox>(v, "mMaxTextLine");
    mRealDateButton = outlet<QCheckBox>(v, "mRealDateButton");
    mFullEmailName = outlet<QCheckBox>(v, "mFullEmailName");
    mSoundButtonEnabled = outlet<QCheckBox>(v, "mSoundButtonEnabled");
    mPreviewDblClickButton = outlet<QCheckBox>(v, "mPreviewDblClickButton");
    mConfirmationList = outlet<CConfirmationList>(v, "mConfirmationList");
    mEditorConfirmationList = outlet<CConfirmationList>(v, "mEditorConfirmationList");
    mCalendarCheckReminder = outlet<QCheckBox>(v, "mCalendarCheckReminder");
    mCalendarPopupBackground = outlet<QComboBox>(v, "mCalendarPopupBackground");
    mCalendarPopupWorkTimesStart = outlet<QComboBox>(v, "mCalendarPopupWorkTimesStart");
    mCalendarPopupWorkTimesEnd = outlet<QComboBox>(v, "mCalendarPopupWorkTimesEnd");
    mCalendarPopupReminder = outlet<QComboBox>(v, "mCalendarPopupReminder");

    window()->setTitle(text("IDS_COMMON_SETTINGS"));

    QStringList themes;
    GetThemeNames(&themes);
    mThemes->clear();
    mThemes->addItems(themes);
    mThemes->setCurrentIndex(GetCurrentThemeNumber());
    // activated is sent only for a choice by the user, so filling the box and setting its index do
    // not set the theme again.
    connect(mThemes, &QComboBox::activated, this, &CDialogSettings::onThemeSelection);

    mHueValueSlider->setRange(0, 100);
    // The slider works in whole percent of a value from 0 to 1. Rounding takes a stored 0.456 to
    // 46, where a plain cast would cut it to 45.
    mHueValueSlider->setValue(int(std::lround(GetThemeAlphaValue() * 100.0f)));
    // Connected after setValue on purpose: valueChanged is also sent for changes made by code and
    // would write the rounded value back at once.
    connect(mHueValueSlider, &QSlider::valueChanged, this, &CDialogSettings::onAlphaSelection);

    fillLists();
    connect(mClearField, &QAbstractButton::clicked, this, &CDialogSettings::clearTextField);
    connect(mTemplDialog, &QAbstractButton::clicked, this, &CDialogSettings::openTextModules);
    // Without a chooser set, the button stays disabled.
    mTemplDialog->setEnabled(bool(textModuleChooser()));

    // A stored surface outside 1 to 4 shows the first swatch, and is left as it is until one is clicked.
    const int32_t stored = GetProfileInt32(kSettings, REG_LAYOUTINDEX, kSurfaceIndex);
    for (int i = 0; i < 5; ++i) {
        // With 3 stored only the swatch at index 3 is checked; with 0 or 7 it is the one at index
        // 0.
        mSurfaces[i]->setChecked(stored >= 1 && stored <= 4 ? i == stored : i == 0);
        mSurfaces[i]->setProgramSurfaceColor(QColor(kSurfaceGreys[i], kSurfaceGreys[i], kSurfaceGreys[i]));
        // clicked is not sent by setChecked, so neither the line above nor switchProgramSurface
        // sets this off again.
        connect(mSurfaces[i], &QAbstractButton::clicked, this, [this, i] { switchProgramSurface(mSurfaces[i]); });
    }

    mSoundButtonEnabled->setChecked(GetProfileInt32(kSettings, kSoundKey, 1) != 0);
    connect(mSoundButtonEnabled, &QCheckBox::clicked, this, &CDialogSettings::toggleSound);
    mFlatFavbar->setChecked(app.preferences().isTopBarFlat());
    mTapiEdit->setText(app.preferences().ectFrom());
    mPreviewDblClickButton->setChecked(app.preferences().isPreviewDblClick());

    m_initials = UserInitials::load(*app.getAccount(), this, [this](const QString& subject) { moduleSubjectFound(subject); });
    // Remembers for which module the subject was requested, so that moduleSubjectFound can tell
    // whether its answer still fits.
    m_loadedPath = m_initials.path;
    showInitials();

    mCharsPerLine = GetProfileInt32(kFormatting, "CharsPerLine", kCharsPerLine);
    // -1 stands for a fixed width switched off, so the remembered width is shown instead. With -1
    // in "CharsPerLine" and 72 in "SavedCharsPerLine" the field reads 72.
    if (mCharsPerLine == -1)
        mCharsPerLine = GetProfileInt32(kFormatting, "SavedCharsPerLine", kCharsPerLine);
    mShowLine = GetProfileInt32(kFormatting, "MarginLineVis", 0) != 0;
    mMaxTextEdit->setText(QString::number(mCharsPerLine));
    mMaxTextLine->setChecked(mShowLine);

    mRealDateButton->setChecked(app.preferences().isAbsoluteDate());
    mFullEmailName->setChecked(app.preferences().isFullEmailNames());
    fillCalendar();
}

// Null for an index outside 0 to 4.
CSelectProgramSurface* CDialogSettings::surface(int index) const
{
    return index >= 0 && index < 5 ? mSurfaces[index] : nullptr;
}

void CDialogSettings::fillLists()
{
    for (const ListRow& row : kEditorRows)
        mEditorConfirmationList->addItem(QVariant::fromValue(newRow(row)));
    for (const ListRow& row : kConfirmationRows)
        mConfirmationList->addItem(QVariant::fromValue(newRow(row)));
}

// Makes 48 entries whose index counts the half hours since midnight: 16 is 08:00 and 17 is 08:30.
// The profile stores this index, so a change to the order or step would alter the meaning of
// stored values.
void CDialogSettings::fillWorkTimePopup(QComboBox* popup)
{
    for (int hour = 0; hour < 24; ++hour) {
        popup->addItem(QString::asprintf("%02d:00", hour));
        popup->addItem(QString::asprintf("%02d:30", hour));
    }
}

// Makes 35 entries: 0 to 4 are minutes, 5 to 27 are 1 to 23 hours, and 28 to 34 are 1 to 7 days.
// The index is what gets stored as the default reminder, not the duration, so new entries in
// between would shift stored choices.
void CDialogSettings::fillDurationPopup(QComboBox* popup)
{
    const QString minutes = text("IDS_MINUTES");
    for (int n : {0, 5, 10, 15, 30})
        popup->addItem(QStringLiteral("%1 %2").arg(n).arg(minutes));
    for (int n = 1; n <= 23; ++n)
        popup->addItem(QStringLiteral("%1 %2").arg(n).arg(text(n == 1 ? "IDS_HOUR" : "IDS_HOURS")));
    for (int n = 1; n <= 7; ++n)
        popup->addItem(QStringLiteral("%1 %2").arg(n).arg(text(n == 1 ? "IDS_DAY" : "IDS_DAYS")));
}

// Each box is filled before its index is set, because an index has no effect on an empty box.
void CDialogSettings::fillCalendar()
{
    fillWorkTimePopup(mCalendarPopupWorkTimesStart);
    fillWorkTimePopup(mCalendarPopupWorkTimesEnd);
    mCalendarPopupWorkTimesStart->setCurrentIndex(GetProfileInt32(kCalendar, "CalendarWorkFrom", kWorkFrom));
    mCalendarPopupWorkTimesEnd->setCurrentIndex(GetProfileInt32(kCalendar, "CalendarWorkTo", kWorkTo));
    fillDurationPopup(mCalendarPopupReminder);
    mCalendarPopupReminder->setCurrentIndex(GetProfileInt32(kCalendarSettings, "DefaultReminderValue", kReminderValue));
    mCalendarCheckReminder->setChecked(GetProfileInt32(kCalendarSettings, "DefaultReminder", 1) != 0);
    // Entries carry a swatch and no text; the entry's index is the colour number that is stored.
    for (long i = 0; i < ColorCustom::getCalendarColorCount(); ++i)
        mCalendarPopupBackground->addItem(
            QIcon(QPixmap::fromImage(ImageCustom::imageWithSizeAndColor(kColourSwatch, ColorCustom::calendarColor(i), 1))),
            QString());
    mCalendarPopupBackground->setCurrentIndex(GetProfileInt32(kCalendar, "CalendarColorIdx", kCalendarColor));
}

// ---- Immediate settings -------------------------------------------------------------------------------

void CDialogSettings::onThemeSelection(int index)
{
    SetCurrentThemeNumber(index);
}

// Turns percent back into a fraction, 46 into 0.46, and repaints so that the change shows while
// the slider moves.
void CDialogSettings::onAlphaSelection(int percent)
{
    SetThemeAlphaValue(float(percent) / 100.0f);
    redisplayMainWindow();
}

// Makes the five swatches act as one group: the sender is checked and the others are not. Clicking
// the checked swatch checks it again, so one stays on. A sender that is none of the five unchecks
// them all and gives surface 0.
void CDialogSettings::switchProgramSurface(QObject* sender)
{
    uint16_t index = 0;
    for (int i = 0; i < 5; ++i) {
        const bool on = mSurfaces[i] == sender;
        mSurfaces[i]->setChecked(on);
        if (on)
            index = uint16_t(i);
    }
    onChangeSurface(index);
}

void CDialogSettings::onChangeSurface(uint16_t index)
{
    // Set before the main view adjusts and everything is repainted, so that both steps can work
    // with the new surface.
    SetSurfaceIndex(index);
    if (IMainView* main = m_app.window().getMainView())
        main->adjustMainFrame();
    redisplayMainWindow();
}

void CDialogSettings::toggleSound()
{
    WriteProfileInt32(kSettings, kSoundKey, mSoundButtonEnabled->isChecked() ? 1 : 0);
}

void CDialogSettings::redisplayMainWindow() const
{
    QWidget* main = m_app.window().mainWindow();
    if (!main)
        return;
    main->update();
    // findChildren goes down the whole tree, so nested widgets are asked to repaint too. update()
    // only schedules the painting, which keeps this cheap while the slider is dragged.
    for (QWidget* child : main->findChildren<QWidget*>())
        child->update();
}

// ---- Initials -------------------------------------------------------------------------------------------

void CDialogSettings::moduleSubjectFound(const QString& subject)
{
    // The user may have chosen other initials meanwhile.
    if (m_initials.path != m_loadedPath)
        return;
    // The path is still the one loaded in the constructor, so the subject belongs to the initials
    // on show.
    m_initials.text = subject;
    showInitials();
}

void CDialogSettings::showInitials()
{
    mInititials->setText(m_initials.text);
    // The same test decides in onButtonOk whether the field's content is taken over.
    mInititials->setReadOnly(m_initials.readOnly());
}

void CDialogSettings::clearTextField()
{
    // Replaces the whole record, path included, and not just the text. Nothing is stored until OK.
    m_initials = UserInitials{};
    showInitials();
}

void CDialogSettings::openTextModules()
{
    // On false the field keeps what it shows.
    if (chooseInitialsModule(m_initials, window()))
        showInitials();
}

// ---- OK ---------------------------------------------------------------------------------------------------

bool CDialogSettings::onButtonOk()
{
    // When the base class refuses to end the dialog, nothing is stored.
    if (!CDialogBase::onButtonOk())
        return false;
    for (const ConfirmationListItemPtr& row : mConfirmationList->rows())
        WriteProfileInt32(kSettings, row->settingName().toLatin1().constData(), row->checked() ? 1 : 0);
    for (const ConfirmationListItemPtr& row : mEditorConfirmationList->rows()) {
        // Rows are told apart by name, not by position, so their order in the table is free.
        if (row->settingName() == QLatin1String(kContactHistory))
            m_app.preferences().setStoreContactHistory(row->checked());
        else if (row->settingName() == QLatin1String(kSubjectHistory))
            m_app.preferences().setStoreSubjectHistory(row->checked());
    }
    // Typed text counts only when the field could be edited; otherwise the text already in
    // m_initials is stored.
    if (!m_initials.readOnly())
        m_initials.text = mInititials->text();
    m_initials.store(*m_app.getAccount());
    storeLineWidth();

    // Has to compare before the setters below run; afterwards preferences and check boxes would
    // agree and no refresh would follow.
    bool refresh = m_app.preferences().isPreviewDblClick() != mPreviewDblClickButton->isChecked() ||
                   m_app.preferences().isFullEmailNames() != mFullEmailName->isChecked() ||
                   m_app.preferences().isAbsoluteDate() != mRealDateButton->isChecked();
    m_app.preferences().setPreviewDblClick(mPreviewDblClickButton->isChecked());
    m_app.preferences().setFullEmailNames(mFullEmailName->isChecked());
    m_app.preferences().setAbsoluteDate(mRealDateButton->isChecked());
    // storeCalendar stands on the left so that it runs in every case; behind a true refresh the ||
    // would skip it and the calendar settings would not be written.
    refresh = storeCalendar() || refresh;
    m_app.preferences().setTopBarFlat(mFlatFavbar->isChecked());
    m_app.preferences().setEctFrom(mTapiEdit->text());
    // One refresh serves all changes and comes after the last setting is stored. The flat bar and
    // the line width do not ask for one.
    if (refresh)
        if (IMainView* main = m_app.window().getMainView())
            main->onViewRefresh();
    return true;
}

void CDialogSettings::storeLineWidth()
{
    // A stored -1 (the editor's fixed width switched off) stays; only the remembered width changes.
    const int32_t stored = GetProfileInt32(kFormatting, "CharsPerLine", kCharsPerLine);
    mCharsPerLine = integerValue(mMaxTextEdit->text());
    mShowLine = mMaxTextLine->isChecked();
    // With -1 stored and 80 typed, "CharsPerLine" stays -1 and only "SavedCharsPerLine" becomes
    // 80, which the constructor shows the next time.
    if (stored > 0)
        WriteProfileInt32(kFormatting, "CharsPerLine", mCharsPerLine);
    WriteProfileInt32(kFormatting, "MarginLineVis", mShowLine ? 1 : 0);
    WriteProfileInt32(kFormatting, "SavedCharsPerLine", mCharsPerLine);
}

// Stores the calendar page and returns true when the working hours or the colour changed, which
// makes onButtonOk refresh the main view.
bool CDialogSettings::storeCalendar()
{
    // A value that was never stored counts as its default, so leaving the default in place writes
    // nothing and reports no change.
    const auto writeChanged = [](const char* section, const char* key, int32_t defaultValue, int32_t value) {
        if (GetProfileInt32(section, key, defaultValue) == value)
            return false;
        WriteProfileInt32(section, key, value);
        return true;
    };
    // Each of the three is written (and refreshes) when it changed, whatever the others did.
    const bool from = writeChanged(kCalendar, "CalendarWorkFrom", kWorkFrom, mCalendarPopupWorkTimesStart->currentIndex());
    const bool to = writeChanged(kCalendar, "CalendarWorkTo", kWorkTo, mCalendarPopupWorkTimesEnd->currentIndex());
    const bool colour = writeChanged(kCalendar, "CalendarColorIdx", kCalendarColor, mCalendarPopupBackground->currentIndex());
    // The results of the two reminder settings are dropped, since a change to them alone needs no
    // refresh.
    writeChanged(kCalendarSettings, "DefaultReminderValue", kReminderValue, mCalendarPopupReminder->currentIndex());
    writeChanged(kCalendarSettings, "DefaultReminder", 1, mCalendarCheckReminder->isChecked() ? 1 : 0);
    return from || to || colour;
}
