#pragma once
// The text-module dialog: the modules (prepared messages) of the global, the personal or an
// alternative module archive, a preview of the selected one, and its text handed back. "Apply and
// close" ends the dialog with the module; "Insert" hands the module's text to a receiver while the
// dialog stays open. The archive kind shown is remembered per server when the dialog is applied.
#include "Client/CustomControls/BaseTableView.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/Base/Dialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CAccount;
class CApiMailItem;
class CSessionWorker;
class QTextBrowser;

// The modules of an archive: their subjects, each with the module symbol before it.
class CTextModuleList : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kColumn = QStringLiteral("TEXTMODULE:name");
    static constexpr int kColumnWidth = 500;
    static constexpr uint32_t kRowImage = 18;

    explicit CTextModuleList(QWidget* parent = nullptr);

    void setModules(std::vector<std::shared_ptr<CApiMailItem>> modules);
    // The module of a row; null outside the list.
    std::shared_ptr<CApiMailItem> moduleAt(int row) const;
    // The selected row, -1 when none.
    int selectedRow() const;

protected:
    void initializeList() override;

private:
    std::vector<std::shared_ptr<CApiMailItem>> m_modules;
};

class CDialogTextModule : public CDialogBase, public CToolbarDelegate
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogTextmodule");
    static inline const QString kToolbarLabel = QStringLiteral("DLG_TEXTMODULE");
    enum Archive : uint32_t { Global = 0, Personal = 1, Alternative = 2 };
    // Text types of the returned text.
    static constexpr int32_t kPlainText = 1;
    static constexpr int32_t kHtmlText = 2;

    explicit CDialogTextModule(CAccount& account);
    ~CDialogTextModule() override;

    // Set before the dialog runs.
    void hideAddButton(bool hide) { mHideAddButton = hide; }
    // Receives the module's text from the insert button while the dialog stays open.
    void setAddtoDelegate(std::function<void(const QString&)> receiver) { mAddToDelegate = std::move(receiver); }
    void setUseHtml(bool useHtml) { mUseHtml = useHtml; }
    void setStrInitialArchive(const QString& path) { mStrInitialArchive = path; }

    bool onDisplay() override;

    // After OK: the chosen module (null when none was selected), its text and the text's type.
    std::shared_ptr<CApiMailItem> copyMailItem() const;
    const QString& contentValue() const { return mContentValue; }
    int32_t contentType() const { return mContentType; }
    bool useHtml() const { return mUseHtml; }
    const QString& strInitialArchive() const { return mStrInitialArchive; }
    uint32_t archiveShown() const { return m_nArchive; }

    CTextModuleList* textModuleList() const { return mTextModuleList; }
    QTextBrowser* emailPreview() const { return mEmailPreview; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

public Q_SLOTS:
    void onTxtmdlAltAndClose();
    void onTxtmdlAdd();
    void onTxtmdlGlobal();
    void onTxtmdlPersonal();
    void onTxtmdlAlt();
    void openArchiveDialog(QObject* sender);
    void updateSelItem();

private:
    static CDialogBaseView* loadTextModuleLayout();
    void updateToolbarItems();
    // Fills the list from the archive (a special one, or a path) when it can be opened; the list keeps
    // what it showed otherwise. Then no row is selected.
    void insertFromArchive(std::optional<uint32_t> special, const QString& path);
    void showPreview();
    // Reads the selected module's text and hands it on; "" (plain) without a selection.
    void getContent(std::function<void()> then);

    CAccount& m_Account;
    CSessionWorker* m_worker;
    CTextModuleList* mTextModuleList = nullptr;
    QTextBrowser* mEmailPreview = nullptr;
    QString mStrInitialArchive;
    QString mContentValue;
    uint32_t m_nArchive = Global;
    bool mUseHtml = true;
    bool mHideAddButton = false;
    int32_t mContentType = kPlainText;
    std::function<void(const QString&)> mAddToDelegate;
    uint64_t m_fill = 0;     // the newest list request; older answers are dropped
    uint64_t m_preview = 0;  // the same for the preview
};

// For the composer: runs the dialog without its insert button; on OK hands the chosen module's text
// (HTML when the module is HTML) and its type to `insertAtCaret`; `pictureItem`, when given, gets the
// module's stem first (its pictures name the module's attachment files). Whether a module was inserted.
bool RunTextModuleDialogForComposer(CAccount& account, const std::function<void(const QString&, int32_t)>& insertAtCaret,
                                    QString* pictureItem = nullptr);
// For the send additions: plain text only; `insert` receives texts while the dialog is open. The
// text chosen with OK, or nothing.
std::optional<QString> RunTextModuleDialogForAdditions(CAccount& account, const std::function<void(const QString&)>& insert);
// Makes the dialog the text-module chooser of the settings and initials dialogs.
void InstallTextModuleChooser(CAccount& account);
