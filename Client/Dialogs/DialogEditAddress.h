#pragma once
// The editor of one address-book entry: a toolbar window with four pages (general, details, all
// fields, information). A page is stored into the entry when it is left and the page on screen when
// the entry is saved; nothing reaches the server before the save, which runs off the window's thread.
// Without the right to write where the entry lies, the save asks for a folder first. A failed save
// keeps the editor open and tells the user.
//
// Opened modelessly by the main window's commands (openAddressEditor) and modally by the address book
// dialog (runModal: 1 after a save, 2 otherwise).
#include "Client/CustomControls/TabViewProtocol.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/AddressEditState.h"
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CAddressDetailsPage;
class CAddressFieldsPage;
class CAddressGeneralPage;
class CAddressInfoPage;
class CApiAddressItem;
class CApiArchive;
class CTabView;
class QComboBox;

class CDialogEditAddress : public CDialogBase, public CToolbarDelegate, public CTabViewProtocol
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogEditAddress");
    static inline const QString kToolbarLabel = QStringLiteral("_DIALOG_ADDRESS_EDIT_IDENT_");
    enum Page : int { kPageGeneral = 0, kPageDetails = 1, kPageAllFields = 2, kPageInformation = 3 };

    // The target archive is kept for the callers and not used. The save archive (may be null) is where
    // a save without a folder choice checks its rights and where the folder choice starts.
    CDialogEditAddress(std::shared_ptr<CApiArchive> targetArchive, std::shared_ptr<CApiArchive> saveArchive,
                       std::shared_ptr<CApiAddressItem> item, bool newAddress = false);
    ~CDialogEditAddress() override;

    // ---- seams for what other windows provide ----------------------------------------------------

    // Prints the entry (the print job of the document windows); without one the Print item is disabled.
    static std::function<void(QObject* sender, CApiAddressItem& item)>& printJob();

    // ---- the frame ------------------------------------------------------------------------------------

    enum class SaveResult { Saved, Cancelled, Failed };
    // Stores the page on screen, chooses a folder when forced or when the entry may not be saved
    // where it is, and saves. A failure has been told to the user. Without mayChoose an entry that
    // needs a folder chosen is not saved (Cancelled).
    SaveResult saveAddress(bool forceFolderChoice, bool mayChoose = true);
    // Whether the entry may be saved into the save archive (a server request, made off this thread).
    bool checkAccessRight();
    void updateTitle();

    using CDialogBase::onButtonOk;
    // Saves and ends with 1; stays open when the folder choice was cancelled or the save failed.
    bool onButtonOk() override;
    // With changes, asks whether to save them: Yes saves and ends with 1, No ends with 2, Cancel stays.
    bool onButtonCancel() override;
    bool closeAtEnd(bool ask) override;

    // Shows a page as a click on its tab does: the page left is stored, the page entered filled.
    void selectPage(int index);
    int currentPage() const;

    CApiAddressItem* item() const { return mState.item.get(); }
    const std::shared_ptr<CApiArchive>& currentArchive() const { return mCurrentArchive; }
    bool isNewEntry() const { return mNewEntry; }
    bool isAddressChanged() const { return mState.changed; }
    void setAddressChanged(bool changed) { mState.changed = changed; }
    CTabView* tabView() const { return mTabView; }
    CAddressGeneralPage& general() const { return *mGeneral; }
    CAddressDetailsPage& details() const { return *mDetails; }
    CAddressFieldsPage& fields() const { return *mFields; }
    CAddressInfoPage& information() const { return *mInformation; }

    // Tab view hooks: the page being left is stored, the page entered filled.
    std::optional<bool> tabviewWillChange(QWidget* page) override;
    std::optional<bool> tabviewDidChange(QWidget* page) override;

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

public Q_SLOTS:
    // Toolbar and menu actions.
    void onButtonOk(QObject* sender);
    void onSaveAddressInFolder(QObject* sender);
    void onSaveAddress(QObject* sender);
    void onF10Action(QObject* sender);
    void doPrint(QObject* sender);
    void onChangePriority(QObject* sender);

Q_SIGNALS:
    // The entry was saved (the editor may stay open).
    void addressSaved();

private:
    static CDialogBaseView* loadEditLayout();
    static CDialogBaseView* buildEditView();
    void findOutlets();
    void initializeToolbar();
    void connectChangeTracking();
    // What the pages show that the server keeps: read once, off this thread.
    void prefetch();

    void onAddressSetupPage(int index);
    void onAddressSavePage(int index);

    void tellSaveFailed();

    bool mNewEntry = false;
    AddressEditState mState;
    std::shared_ptr<CApiArchive> mTargetArchive;
    std::shared_ptr<CApiArchive> mCurrentArchive;
    std::array<bool, 4> m_Filled{};

    CTabView* mTabView = nullptr;
    QComboBox* mPriorityPopup = nullptr;
    CAddressGeneralPage* mGeneral = nullptr;
    CAddressDetailsPage* mDetails = nullptr;
    CAddressFieldsPage* mFields = nullptr;
    CAddressInfoPage* mInformation = nullptr;
};

// Opens the editor modelessly for an entry (the main window's commands): the entry's archive is the
// save archive; a new entry opens on the general page. The shell keeps the editor until it ends.
CDialogEditAddress* openAddressEditor(std::shared_ptr<CApiAddressItem> item, bool newAddress);
