#pragma once
// The address book dialog: the user picks recipients from the server's users, the public and the
// personal address books and the contacts folder into To, Cc and Bcc, and presses Apply. The editors
// open it modally with their message type as selection type and their recipients, and read the lists
// back afterwards (runAddressBook). From the dialog the user also creates, edits and deletes entries
// and copies entries into a contacts folder.
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "QVAPI/items/AddressList.h"

#include <cstdint>
#include <vector>

class CAccount;
class CAddressView;
class CApiAddresses;
class CApiBaseAddressBook;
class QComboBox;
class QLineEdit;

class CDialogAddressbook : public CDialogBase, public CToolbarDelegate
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogAddressbook");
    static inline const QString kToolbarLabel = QStringLiteral("DLG_ADDRESSBOOK");

    // Shows the book shown last ("LastAddrBook").
    CDialogAddressbook(CAccount& account, int32_t selectionType = 0);
    ~CDialogAddressbook() override;

    // The current recipients (null: none).
    void setTo(const CApiAddresses* list);
    void setCc(const CApiAddresses* list);
    void setBcc(const CApiAddresses* list);
    // Bits 1, 2, 4 hide the To, Cc, Bcc buttons.
    void setExtendedFlags(uint32_t flags);
    // Appends the book's entries to the left list.
    void setAddressBook(const CApiBaseAddressBook* book);
    void setSelectionType(int32_t type);

    // Moves the current recipients into the right list and runs: 1 after Apply.
    int runModal() override;
    // Apply: ends with 1, then collects the result and remembers the book shown.
    bool onButtonYes() override;

    // The result; before Apply the recipients given. The indeterminate list holds the selected left
    // rows of an Apply with no recipients chosen.
    void getTo(std::vector<CApiAddressElement>& out) const;
    void getCc(std::vector<CApiAddressElement>& out) const;
    void getBcc(std::vector<CApiAddressElement>& out) const;
    void getIndeterminate(std::vector<CApiAddressElement>& out) const;

    CAddressView* addressView() const { return m_View; }
    QLineEdit* searchField() const { return mSearchField; }
    QComboBox* popUpButton() const { return mPopUpButton; }
    uint16_t whichAddressBook() const;

    // Requests of the content view.
    void setEnableToolbarItem(const QString& identifier, bool enabled);
    bool isToolbarItemEnabled(const QString& identifier) const;
    void clearQuickFinder();

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

public Q_SLOTS:
    void openNewAddressDialog(QObject* sender);
    void openEditAddressDialog(QObject* sender);
    void openDeleteAddress(QObject* sender);
    void addAddressToFavorites(QObject* sender);
    void upperFolder(QObject* sender);
    void openArchiveDialog(QObject* sender);
    void openCategoriesDialog(QObject* sender);
    void filterDidChanged();
    void onAddressbookChanged(int index);

private:
    static CDialogBaseView* loadAddressbookLayout();
    void initializeToolbarItems();
    void initializeToolbar();

    CAccount& m_Account;
    CAddressView* m_View = nullptr;
    QLineEdit* mSearchField = nullptr;
    QComboBox* mPopUpButton = nullptr;
};

// What the address book dialog answered.
struct AddressBookChoice
{
    int result = 0;  // 1 after Apply
    std::vector<CApiAddressElement> to, cc, bcc, indeterminate;
};
// Runs the dialog for an editor: its message type as selection type and its recipients.
AddressBookChoice runAddressBook(CAccount& account, int32_t selectionType, const CApiAddresses* to,
                                 const CApiAddresses* cc, const CApiAddresses* bcc, uint32_t extendedFlags = 0);
