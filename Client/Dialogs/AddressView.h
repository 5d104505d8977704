#pragma once
// The content of the address book dialog: the list of the book or folder being browsed on the left,
// the chosen recipients (To, Cc, Bcc) on the right, the buttons between them and a line with the
// clicked row's address and a counter under each list. It shows the four books, moves rows between
// the lists, collects the result, and creates, edits and deletes entries of the folder shown.
// Server work runs on the view's session worker; what it answers is shown when it comes, and an answer
// to a request that a newer one replaced, or that comes after the view or its session went, is dropped.
#include "Client/Contacts/AddressListView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "QVAPI/items/AddressList.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class CAccount;
class CApiArchive;
class CApiBaseAddressBook;
class CDialogAddressbook;
class CSessionWorker;
class QAbstractButton;
class QLabel;

// The books of the dialog.
enum AddressBookNumber : uint16_t {
    ADDRBOOK_LOCAL = 0,
    ADDRBOOK_PUBLIC = 1,
    ADDRBOOK_PERSONAL = 2,
    ADDRBOOK_CONTACTS = 3,
};

class CAddressView : public CDialogBaseView
{
    Q_OBJECT
public:
    // Bits of the extended flags: buttons that are hidden.
    static constexpr uint32_t kHideTo = 1, kHideCc = 2, kHideBcc = 4;

    static CAddressView* build();

    void setAccount(CAccount* account);
    void setParentDelegate(CDialogAddressbook* dialog);
    int32_t selectionType() const { return m_selType; }
    void setSelectionType(int32_t type);
    void setExtendedFlags(uint32_t flags) { m_btnFlags = flags; }

    // The preset recipients (also the result after Apply).
    std::vector<CApiAddressElement>& arrayTo() { return mArrayTo; }
    std::vector<CApiAddressElement>& arrayCc() { return mArrayCc; }
    std::vector<CApiAddressElement>& arrayBcc() { return mArrayBcc; }
    std::vector<CApiAddressElement>& arrayIndeterminate() { return mArrayIndeterminate; }

    // Moves the preset recipients into the right list.
    void setPreselected();
    // Fills the result arrays from the right list, or from the selected left rows when it is empty.
    void collectAddresses();

    // Shows a book: 0 the users of the server, 1 public, 2 personal, 3 contacts.
    void showBook(uint16_t book);
    uint16_t whichAddressBook() const { return mWhichAddressBook; }
    // Shows a folder: its entries and its folders, with ".." above them.
    void changeArchive(const std::shared_ptr<CApiArchive>& archive);
    // Shows the folder of a server path.
    void changeArchivePath(const QString& path);
    // Whether a book or folder is being read.
    bool isLoading() const { return m_loading; }
    const std::shared_ptr<CApiArchive>& currentArchive() const { return mCurrentArchive; }
    bool hasParentArchive() const { return m_fHasParentArchive; }
    void appendEntries(const CApiBaseAddressBook* book);

    // Moves the selected rows of one list to the other with the mark.
    void addAddresses(CAddressListView* source, CAddressListView* target, uint32_t mark, bool merge);
    void onBtnAddrselTo();
    void onBtnAddrselCc();
    void onBtnAddrselBcc();
    void onBtnAddrselBack();
    void onBtnAddrselFolder();
    void addItemToSelectedAddresses();
    void upperFolder();
    void checkFilter(QWidget* field);

    void itemClickedInTable(CAddressListView* list);
    void itemChanged(int row, int which);
    void updateLayout();

    void onOpenAddressNewDialog();
    void onOpenAddressEditDialog();
    void onDeleteAddress();
    void addAddressToFavorites();

    bool onDisplay() override;

    CAddressListView* addressesList() const { return mAddressesList; }
    CAddressListView* toAddressesList() const { return mToAddressesList; }
    QAbstractButton* button(const char* outlet) const;
    QLabel* addressText() const { return mAddressText; }
    QLabel* addressSelectedText() const { return mAddressSelectedText; }
    QLabel* toAddressText() const { return mToAddressText; }
    QLabel* toAddressSelectedText() const { return mToAddressSelectedText; }

private:
    struct Folder;
    // Runs a read of the list on the worker and `done` with its answer, unless a newer read was asked
    // for meanwhile; the left list and its buttons wait for it.
    template <class R>
    void load(std::function<R(CAccount&)> work, std::function<void(R)> done);
    void setLoading(bool loading);
    // Shows a folder read on the worker as the list's content.
    void showArchive(const Folder& folder);
    void showFolder(const Folder& folder, bool addParentFolder);
    void upperFolderOf(const std::shared_ptr<CApiArchive>& current);
    void setToolbarItem(const char* identifier, bool enabled);
    void clearQuickFinder();

    CAccount* m_Account = nullptr;
    CSessionWorker* m_worker = nullptr;
    uint64_t m_request = 0;  // the newest read of the list
    bool m_loading = false;
    QPointer<CDialogAddressbook> mParentDelegate;
    CAddressListView* mAddressesList = nullptr;
    CAddressListView* mToAddressesList = nullptr;
    QAbstractButton* mToButton = nullptr;
    QAbstractButton* mCcButton = nullptr;
    QAbstractButton* mBccButton = nullptr;
    QAbstractButton* mFolderButton = nullptr;
    QAbstractButton* mBackButton = nullptr;
    QLabel* mAddressText = nullptr;
    QLabel* mAddressSelectedText = nullptr;
    QLabel* mToAddressText = nullptr;
    QLabel* mToAddressSelectedText = nullptr;
    std::vector<CApiAddressElement> mArrayTo;
    std::vector<CApiAddressElement> mArrayCc;
    std::vector<CApiAddressElement> mArrayBcc;
    std::vector<CApiAddressElement> mArrayIndeterminate;
    int32_t m_selType = 0;
    uint16_t mWhichAddressBook = ADDRBOOK_LOCAL;
    bool m_fHasParentArchive = false;
    std::shared_ptr<CApiArchive> mCurrentArchive;
    uint32_t m_btnFlags = 0;
};
