#pragma once
// The client's own settings on six tabs: view, profile, editor, sound, confirmations and calendar.
// Theme, icon saturation, program surface and the new-message sound take effect and are stored the
// moment they change (Cancel does not undo them); everything else is stored on OK.
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/UserInitials.h"

#include <QSize>

#include <cstdint>

class CApplicationDelegate;
class CConfirmationList;
class CSelectProgramSurface;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace SettingsDefaults {
// The plain-text editor's line width when none is stored; opening and OK use the same one.
inline constexpr int32_t kCharsPerLine = 78;
inline constexpr int32_t kSurfaceIndex = 3;
inline constexpr int32_t kCalendarColor = 2;
inline constexpr int32_t kWorkFrom = 16;  // 08:00
inline constexpr int32_t kWorkTo = 36;    // 18:00
inline constexpr int32_t kReminderValue = 3;  // 15 minutes
// The greys of the five program surfaces, swatch by swatch (the fourth is the lightest).
inline constexpr int kSurfaceGreys[5] = {46, 77, 140, 217, 179};
}  // namespace SettingsDefaults

class CDialogSettings : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDialogSettings(CApplicationDelegate& app);

    // Stores what is stored on OK; refreshes the main view when a list setting changed.
    bool onButtonOk() override;

    // The 35 lead times of a reminder: 0 to 15 and 30 minutes, 1 to 23 hours, 1 to 7 days.
    static void fillDurationPopup(QComboBox* popup);
    // The size of a colour in the calendar's background pop-up.
    static constexpr QSize kColourSwatch{60, 14};
    // The 48 half hours of a day, "00:00" to "23:30"; the item index is twice the hour (+1 for :30).
    static void fillWorkTimePopup(QComboBox* popup);

    CSelectProgramSurface* surface(int index) const;

private:
    static CDialogBaseView* loadSettingsLayout();
    static CDialogBaseView* buildSettingsView();
    void onThemeSelection(int index);
    void onAlphaSelection(int percent);
    void switchProgramSurface(QObject* sender);
    void onChangeSurface(uint16_t index);
    void toggleSound();
    void clearTextField();
    void openTextModules();
    void showInitials();
    void moduleSubjectFound(const QString& subject);
    void fillLists();
    void fillCalendar();
    void storeLineWidth();
    bool storeCalendar();
    void redisplayMainWindow() const;

    CApplicationDelegate& m_app;
    QComboBox* mThemes = nullptr;
    QSlider* mHueValueSlider = nullptr;
    CSelectProgramSurface* mSurfaces[5] = {};
    QCheckBox* mFlatFavbar = nullptr;
    QLineEdit* mTapiEdit = nullptr;
    QAbstractButton* mClearField = nullptr;
    QAbstractButton* mTemplDialog = nullptr;
    QLineEdit* mInititials = nullptr;
    QLineEdit* mMaxTextEdit = nullptr;
    QCheckBox* mMaxTextLine = nullptr;
    QCheckBox* mRealDateButton = nullptr;
    QCheckBox* mFullEmailName = nullptr;
    QCheckBox* mSoundButtonEnabled = nullptr;
    QCheckBox* mPreviewDblClickButton = nullptr;
    CConfirmationList* mConfirmationList = nullptr;
    CConfirmationList* mEditorConfirmationList = nullptr;
    QCheckBox* mCalendarCheckReminder = nullptr;
    QComboBox* mCalendarPopupBackground = nullptr;
    QComboBox* mCalendarPopupWorkTimesStart = nullptr;
    QComboBox* mCalendarPopupWorkTimesEnd = nullptr;
    QComboBox* mCalendarPopupReminder = nullptr;

    UserInitials m_initials;
    QString m_loadedPath;  // the module path the dialog opened with
    int32_t mCharsPerLine = SettingsDefaults::kCharsPerLine;
    bool mShowLine = false;
};
