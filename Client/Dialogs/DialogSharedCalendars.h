#pragma once
// Manages the shortcuts to other calendars in a calendar folder: each is listed with a check box
// (shown in the calendar or not), can be added (one per target), renamed with its CalDAV mark, and
// removed. Additions, renames and removals reach the server at once; visibility only on OK.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CAccount;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// One shortcut entry of the folder.
struct SharedCalendarEntry
{
    QString archivePath;  // the target calendar
    QString showName;     // the link name
    QString displayName;  // the link name without a leading "#" part
    uint16_t status = 0;
    int32_t position = -1;
    uint16_t itemData = 0;  // the status word when the dialog opened
};

class CDialogSharedCalendarProperties : public CDialogBase
{
    Q_OBJECT
public:
    CDialogSharedCalendarProperties();
    void setStrLinkName(const QString& name) { mStrLinkName = name; }
    const QString& strLinkName() const { return mStrLinkName; }
    void setCheckedCalDav(bool on) { mCheckedCalDav = on; }
    bool checkedCalDav() const { return mCheckedCalDav; }

    bool onDisplay() override;
    bool onButtonOk() override;

    QLineEdit* editLink() const { return mEditLink; }
    QCheckBox* checkCalDav() const { return mCheckCalDav; }

private:
    static CDialogBaseView* loadPropertiesLayout();
    QLineEdit* mEditLink = nullptr;
    QCheckBox* mCheckCalDav = nullptr;
    QString mStrLinkName;
    bool mCheckedCalDav = false;
};

class CDialogSharedCalendars : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr uint16_t kHidden = 0x0800, kInhibited = 0x0020, kCalDav = 0x0010;
    static constexpr uint32_t kSymbol = 87;

    explicit CDialogSharedCalendars(CAccount& account);
    // The calendar folder (a server path) before the dialog runs.
    void setArchive(const QString& path) { m_strArchive = path; }

    bool onDisplay() override;
    bool onButtonOk() override;
    void onButtonAdd();
    void onButtonEdit();
    void onButtonRemove();
    void checkButtons();
    // A click on a row's check box: hidden entries become shown, shown ones hidden (in memory).
    void toggleRow(int row);

    const std::vector<SharedCalendarEntry>& sharedArchives() const { return m_sharedArchives; }
    QListWidget* calendarList() const { return mCalendarList; }
    QPushButton* addButton() const { return mAddButton; }
    QPushButton* editButton() const { return mEditButton; }
    QPushButton* deleteButton() const { return mDeleteButton; }
    QLabel* warningView() const { return mWarningView; }

    // What the main window learns of a change on the server: the navigator the folder's entry
    // (kind 1 created, 3 shortcut removed, with its position), then the view refreshes; a renamed
    // shortcut's row in the archive tree takes its new name.
    std::function<void(const QString& folder, int kind, int32_t position)> onNavigatorUpdate;
    std::function<void()> onViewRefresh;
    std::function<void(const QString& folder, const QString& target, const QString& name)> onShortcutRenamed;

    // The entries of the folder (hidden ones too), in list order; read on any thread.
    static std::vector<SharedCalendarEntry> readShortcuts(CAccount& account, const QString& folder);

private:
    static CDialogBaseView* loadSharedLayout();
    void readArchives();
    void refill();
    void tellMainWindow(int kind, int32_t position);

    CAccount& m_account;
    QString m_strArchive;
    std::vector<SharedCalendarEntry> m_sharedArchives;
    QListWidget* mCalendarList = nullptr;
    QPushButton* mAddButton = nullptr;
    QPushButton* mEditButton = nullptr;
    QPushButton* mDeleteButton = nullptr;
    QLabel* mWarningView = nullptr;
    bool m_filling = false;
};
