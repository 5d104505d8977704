#pragma once
// Asked when a new appointment is saved into a calendar with sub-archives: in which calendars it is
// stored (the calendar itself and each shared calendar shortcut that is shown), several at once, and
// whether a copy in another user's calendar is stored as that user's own. Remembers the row chosen
// last ("LastStore" in the section "Calendar").
#include "Client/Dialogs/Base/Dialog.h"

#include <memory>
#include <vector>

class CAccount;
class CApiArchive;
class CApiArchives;
class QCheckBox;
class QListWidget;

class CDialogCalStore : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDialogCalStore(CAccount& account);

    void setParentArchive(const std::shared_ptr<CApiArchive>& archive) { m_pParentArchive = archive; }
    void setSubArchives(const std::shared_ptr<CApiArchives>& archives) { m_pSubArchives = archives; }
    const std::shared_ptr<CApiArchive>& parentArchive() const { return m_pParentArchive; }
    const std::shared_ptr<CApiArchives>& subArchives() const { return m_pSubArchives; }

    // After result 1: the chosen calendars in row order, and whether copies are the owners' own.
    const std::vector<std::shared_ptr<CApiArchive>>& destArchives() const { return m_pdest; }
    bool forUser() const { return m_fForUser; }

    bool onDisplay() override;
    bool onButtonYes() override;
    bool onButtonOk() override { return onButtonYes(); }
    // The owner check box follows the chosen rows.
    void checkButtons();

    QListWidget* calendarList() const { return mCalendarList; }
    QCheckBox* checkButton() const { return mCheckButton; }

private:
    static CDialogBaseView* loadStoreLayout();
    struct Row
    {
        QString name;
        std::shared_ptr<CApiArchive> archive;
    };
    CAccount& m_account;
    QListWidget* mCalendarList = nullptr;
    QCheckBox* mCheckButton = nullptr;
    std::shared_ptr<CApiArchive> m_pParentArchive;
    std::shared_ptr<CApiArchives> m_pSubArchives;
    std::vector<std::shared_ptr<CApiArchive>> m_ptra;
    std::vector<std::shared_ptr<CApiArchive>> m_pdest;
    bool m_fForUser = false;
};
