#pragma once
// The e-form chooser: on the left the template archives (the shared and the personal one, each
// followed by the archives its shortcuts point to), on the right the templates of the selected
// archive sorted by name, below them the selected template's description. OK hands back the chosen
// template's file, its record and its archive's e-form flag; the archive chosen is selected again
// the next time on the same server.
#include "Client/CustomControls/BaseTableView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "QVAPI/remote/SendRec.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CAccount;
class CApplicationDelegate;
class CSessionWorker;
class QGroupBox;
class QLabel;

// One archive row.
struct CFormsArchiveItem
{
    QString strDisplayName;
    QString strArchive;
    uint32_t nIcon = 0;
    bool fDfml = false;
};
Q_DECLARE_METATYPE(CFormsArchiveItem)

// One template row.
struct CFormsEntry
{
    int32_t position = -1;
    QString strFile;
    QString strDisplayName;
    TSendRec record;  // as listed
};
Q_DECLARE_METATYPE(CFormsEntry)

// The archive rows; a name longer than 33 characters shows its first 30 and "...".
class CFormsTableView : public CBaseTableView
{
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 135;
    static constexpr int kRowHeight = 35;
    static QString shownName(const QString& name);

    explicit CFormsTableView(QWidget* parent = nullptr);
    CFormsArchiveItem rowAt(int row) const;
    // Widens the list to its widest name, from the first width up to a limit; beyond it names are
    // elided and show whole in their tooltips.
    void fitWidth();

protected:
    void initializeList() override;
};

// The template rows, each with the form symbol; the column is as wide as the widest name.
class CFormsEntryTableView : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kColumn = QStringLiteral("cel:Entrys");
    static constexpr uint32_t kRowImage = 18;

    explicit CFormsEntryTableView(QWidget* parent = nullptr);
    CFormsEntry rowAt(int row) const;
    // Fits the column to the names.
    void fitColumn();

protected:
    void initializeList() override;
};

class CDialogForms : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogForms");
    // Shortcut targets that are never listed (exact, case-sensitive).
    static inline const QString kAppsTarget = QStringLiteral("APPS");
    static inline const QString kIncludeTarget = QStringLiteral("INCLUDE");
    static constexpr uint16_t kHiddenStatus = 0x800;
    static constexpr uint32_t kReadRight = 0x40;
    static constexpr uint32_t kRightsMask = 0x2000000;
    static constexpr uint32_t kEntryFilter = 0x377FF;
    static constexpr uint32_t kMaxEntries = 1000;
    static constexpr uint32_t kDescriptionProperty = 20;

    explicit CDialogForms(CAccount& account);
    ~CDialogForms() override;

    bool onOK() override;

    // After OK.
    const QString& strTemplateFile() const { return m_strTemplateFile; }
    const TSendRec& SR() const { return m_SR; }
    bool fDfml() const { return m_fDfml; }

    QLabel* headerMultiLabel() const { return m_HeaderMultiLabel; }
    QLabel* descriptionMultiLabel() const { return m_DescriptionMultiLabel; }
    QGroupBox* descriptionBox() const { return m_DescriptionBox; }
    CFormsTableView* archiveList() const { return m_ArchiveList; }
    CFormsEntryTableView* entryListEntry() const { return m_EntryList; }
    // Whether the lists are still being read from the server (tests wait for this).
    bool isBusy() const { return m_pending > 0; }

    // The rows of an archive: its own, then one for each shortcut record that is neither hidden nor
    // points to "APPS" or "INCLUDE", in record order.
    static std::vector<CFormsArchiveItem> archiveRows(const QString& name, const QString& path, uint32_t icon,
                                                      std::vector<TSendRec> shortcuts);
    // The rows of templates: hidden records left out, names without a leading "#" number (the
    // subject, or `noSubject`), sorted by name without regard to case. Records pair with positions.
    static std::vector<CFormsEntry> entryRows(const std::vector<std::pair<int32_t, TSendRec>>& records,
                                              const QString& noSubject);

private:
    static CDialogBaseView* loadFormsLayout();
    void onSelectionChangeListArchive();
    void onItemChangeListEntrys();
    void selectRememberedArchive();

    CAccount& m_Account;
    CSessionWorker* m_worker;
    QLabel* m_HeaderMultiLabel = nullptr;
    QLabel* m_DescriptionMultiLabel = nullptr;
    QGroupBox* m_DescriptionBox = nullptr;
    CFormsTableView* m_ArchiveList = nullptr;
    CFormsEntryTableView* m_EntryList = nullptr;
    QString m_strTemplateFile;
    bool m_fDfml = false;
    TSendRec m_SR;
    int m_pending = 0;
    uint64_t m_entriesRequest = 0;
    uint64_t m_descriptionRequest = 0;
};

// Runs the chooser. On OK its form's text (with `html` its HTML, a plain form's text escaped, pictures
// referring to the form's attachments; otherwise its plain text) is read on a worker that `owner`
// keeps, and handed to `done` unless `owner` is gone; "" for OK without a form or a form that cannot
// be read. Whether the user chose OK.
bool ChooseFormText(CAccount& account, QObject* owner, bool html, std::function<void(const QString& text)> done);
// The program's forms command: the chooser, then a new message with the chosen form (without one
// when none was chosen).
void InstallFormsCommand(CApplicationDelegate& app);
