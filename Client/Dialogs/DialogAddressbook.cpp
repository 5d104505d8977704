/*
 * Puts a CAddressView into a modal dialog and adds a toolbar with a search field and a popup of
 * address books. The view holds the state: the setters write recipients into its arrays, runModal
 * has it take them over, and Apply has it collect the choice back into the arrays that the getters
 * copy. Recipients therefore have to be set before runModal and read after it. The toolbar slots
 * mostly pass straight through to the view.
 */
#include "Client/Dialogs/DialogAddressbook.h"

#include "Client/Account.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace DialogKit;

namespace {

// The constructor reads the last book under this section and name, and Apply writes it there.
constexpr const char* kEditorSettings = "MessageEditor\\Settings";
constexpr const char* kLastBook = "LastAddrBook";
const QString kSearchItem = QStringLiteral("DLG_ADDRESSBOOK_SEARCH");
const QString kBookItem = QStringLiteral("DLG_ADDRESSBOOK_ADDR_SELECTION");

// One popup entry: the resource key of its text and its picture's cell in the toolbar sheet.
struct Book
{
    const char* key;
    uint32_t cell;
};
// The position in this table is the book number. The third entry has popup index 2, and that 2 is
// passed to showBook as it is, so the order must follow the ADDRBOOK_ constants and the range
// checks must follow any added entry.
constexpr Book kBooks[] = {{"IDS_LOCALADDRBOOK", 32}, {"IDS_GLOBALADDRBOOK", 24}, {"IDS_PERSONALADDRBOOK", 25}, {"IDS_CONTACTS", 109}};

void copyList(const CApiAddresses* list, std::vector<CApiAddressElement>& into)
{
    // Clearing comes first, so a null list empties the target instead of leaving recipients from
    // an earlier call.
    into.clear();
    if (list)
        list->getAddresses(into);
}

}  // namespace

CDialogBaseView* CDialogAddressbook::loadAddressbookLayout()
{
    // The lambda gives the builder the base pointer type that the registry takes, while the object
    // built is still a CAddressView.
    if (!hasLayout(kLayout))
        registerLayout(kLayout, [] { return static_cast<CDialogBaseView*>(CAddressView::build()); });
    return loadLayout(kLayout);
}

CDialogAddressbook::CDialogAddressbook(CAccount& account, int32_t selectionType)
    : CDialogBase(loadAddressbookLayout(),
                  Setup{kLayout, DialogFlag::Yes, {{DialogFlag::Yes, text("IDS_APPLY")}}, DialogWindowFlag::Closable}),
      m_Account(account)
{
    // The cast is unchecked and relies on the builder registered under kLayout creating a
    // CAddressView.
    m_View = static_cast<CAddressView*>(view());
    window()->setTitle(text("IDD_DIALOGADDRSEL"));
    mSearchField = new QLineEdit;
    mSearchField->setObjectName(QStringLiteral("searchFieldOutlet"));
    mSearchField->setClearButtonEnabled(true);
    CCustomControls::clearOnEscape(mSearchField);
    // textEdited reports the user's typing but not text changed by code, so clearQuickFinder
    // empties the field without starting a filter run.
    connect(mSearchField, &QLineEdit::textEdited, this, &CDialogAddressbook::filterDidChanged);
    mPopUpButton = new QComboBox;
    mPopUpButton->setObjectName(QStringLiteral("mPopUpButton"));
    for (const Book& book : kBooks)
        mPopUpButton->addItem(QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImagewithToolbar(kSheetToolbar, int16_t(book.cell)))),
                              text(book.key));
    // activated fires on a user's choice only. The setCurrentIndex below therefore shows no book
    // by itself, and the constructor calls showBook explicitly.
    connect(mPopUpButton, &QComboBox::activated, this, &CDialogAddressbook::onAddressbookChanged);
    // The items are registered before the toolbar is made, because the toolbar gets them from this
    // object through itemForItemIdentifier.
    initializeToolbarItems();
    initializeToolbar();

    int32_t last = GetProfileInt32(kEditorSettings, kLastBook, 0);
    // The stored number is checked because it becomes both a popup index and an unsigned book
    // number; a stored -1 would otherwise reach showBook as 65535.
    if (last < ADDRBOOK_LOCAL || last > ADDRBOOK_CONTACTS)
        last = ADDRBOOK_LOCAL;
    mPopUpButton->setCurrentIndex(last);
    m_View->setAccount(&m_Account);
    m_View->setSelectionType(selectionType);
    m_View->setParentDelegate(this);
    // Showing the book comes last, when the view already has its account, selection type and
    // parent.
    m_View->showBook(uint16_t(last));
}

CDialogAddressbook::~CDialogAddressbook() = default;

// ---- toolbar -------------------------------------------------------------------------------------------

void CDialogAddressbook::initializeToolbarItems()
{
    // The table supplies the ordinary buttons; the search field and the book popup need their own
    // widgets and are added by hand below.
    InitializeToolbarItemsFromTable(window(), kToolbarLabel, this);
    auto* search = new CToolbarItem(kSearchItem, window());
    search->setPaletteLabel(text("IDS_FIND"));
    search->setToolTip(text("IDS_QUICKFINDER"));
    mSearchField->setPlaceholderText(text("IDS_FIND"));
    mSearchField->setMinimumWidth(30);
    mSearchField->setMaximumWidth(400);
    mSearchField->setFixedWidth(200);
    search->setToolbarImageView(mSearchField);
    // The item is registered in both sets the window keeps, so itemForItemIdentifier finds it
    // whichever value willBeInserted has.
    window()->setToolbarItem(search, kSearchItem, false);
    window()->setToolbarItem(search, kSearchItem, true);
    auto* books = new CToolbarItem(kBookItem, window());
    books->setPaletteLabel(text("ID_ADDRSEL_LOCAL"));
    books->setToolTip(text("ID_ADDRSEL_LOCAL"));
    mPopUpButton->setMinimumWidth(60);
    mPopUpButton->setMaximumWidth(220);
    books->setToolbarImageView(mPopUpButton);
    window()->setToolbarItem(books, kBookItem, false);
    window()->setToolbarItem(books, kBookItem, true);
}

void CDialogAddressbook::initializeToolbar()
{
    CToolbar* toolbar = NewDialogToolbar(kToolbarLabel, this);
    window()->setToolbar(toolbar);
    // The toolbar comes on top of the content, which keeps its size.
    window()->setFixedSize(window()->width(), window()->height() + toolbar->sizeHint().height());
}

QStringList CDialogAddressbook::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return ToolbarDefaultIdentifiers(kToolbarLabel);
}

QStringList CDialogAddressbook::toolbarAllowedItemIdentifiers(CToolbar*)
{
    return ToolbarAllowedIdentifiers(kToolbarLabel);
}

QAction* CDialogAddressbook::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    // The flag is inverted: an item about to be inserted is looked up with false, any other with
    // true. An item that is not a QAction gives null.
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

void CDialogAddressbook::setEnableToolbarItem(const QString& identifier, bool enabled)
{
    // An unknown identifier or an item without a widget is ignored, so the view may name a button
    // that this toolbar lacks.
    if (auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(identifier, false)))
        if (QWidget* button = item->view())
            button->setEnabled(enabled);
}

bool CDialogAddressbook::isToolbarItemEnabled(const QString& identifier) const
{
    auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(identifier, false));
    // A missing item or widget counts as disabled.
    return item && item->view() && item->view()->isEnabled();
}

void CDialogAddressbook::clearQuickFinder()
{
    mSearchField->clear();
}

// ---- opener's calls ------------------------------------------------------------------------------------

void CDialogAddressbook::setTo(const CApiAddresses* list) { copyList(list, m_View->arrayTo()); }
void CDialogAddressbook::setCc(const CApiAddresses* list) { copyList(list, m_View->arrayCc()); }
void CDialogAddressbook::setBcc(const CApiAddresses* list) { copyList(list, m_View->arrayBcc()); }
void CDialogAddressbook::setExtendedFlags(uint32_t flags) { m_View->setExtendedFlags(flags); }

void CDialogAddressbook::setAddressBook(const CApiBaseAddressBook* book)
{
    m_View->appendEntries(book);
    // Appended entries come after the rows already listed, so the whole list is sorted again.
    m_View->addressesList()->sortRows();
}

void CDialogAddressbook::setSelectionType(int32_t type)
{
    m_View->setSelectionType(type);
}

uint16_t CDialogAddressbook::whichAddressBook() const
{
    return m_View->whichAddressBook();
}

int CDialogAddressbook::runModal()
{
    // The handover waits until here because the opener sets To, Cc and Bcc in separate calls after
    // construction.
    m_View->setPreselected();
    return CDialogBase::runModal();
}

bool CDialogAddressbook::onButtonYes()
{
    // Apply is the Yes button, but the base class's OK handling is called so that runModal returns
    // 1. If it refuses, neither the arrays nor the remembered book change.
    if (!CDialogBase::onButtonOk())
        return false;
    // This replaces the arrays' contents with the user's choice; until then the getters return
    // what the opener passed in.
    m_View->collectAddresses();
    WriteProfileInt32(kEditorSettings, kLastBook, m_View->whichAddressBook());
    return true;
}

void CDialogAddressbook::getTo(std::vector<CApiAddressElement>& out) const { out = m_View->arrayTo(); }
void CDialogAddressbook::getCc(std::vector<CApiAddressElement>& out) const { out = m_View->arrayCc(); }
void CDialogAddressbook::getBcc(std::vector<CApiAddressElement>& out) const { out = m_View->arrayBcc(); }
void CDialogAddressbook::getIndeterminate(std::vector<CApiAddressElement>& out) const
{
    out = m_View->arrayIndeterminate();
}

// ---- actions -------------------------------------------------------------------------------------------

void CDialogAddressbook::openNewAddressDialog(QObject*) { m_View->onOpenAddressNewDialog(); }
void CDialogAddressbook::openEditAddressDialog(QObject*) { m_View->onOpenAddressEditDialog(); }
void CDialogAddressbook::openDeleteAddress(QObject*) { m_View->onDeleteAddress(); }
void CDialogAddressbook::addAddressToFavorites(QObject*) { m_View->addAddressToFavorites(); }
void CDialogAddressbook::upperFolder(QObject*) { m_View->upperFolder(); }

void CDialogAddressbook::openArchiveDialog(QObject*)
{
    // The chooser starts at the folder now shown, or with an empty path when there is none.
    const QString start = m_View->currentArchive() ? m_View->currentArchive()->archivePath() : QString();
    const std::optional<QString> chosen = ArchiveChooser::choose(window(), m_Account.getApiAccount(), start);
    // No value means the chooser was cancelled, and the view keeps its folder.
    if (!chosen)
        return;
    m_View->changeArchivePath(*chosen);
}

void CDialogAddressbook::openCategoriesDialog(QObject*)
{
    qInfo("openCategoriesDialog not implemented");
}

void CDialogAddressbook::filterDidChanged()
{
    m_View->checkFilter(mSearchField);
}

void CDialogAddressbook::onAddressbookChanged(int index)
{
    // The check protects the narrowing cast, as a combo box uses -1 for no entry.
    if (index >= ADDRBOOK_LOCAL && index <= ADDRBOOK_CONTACTS)
        m_View->showBook(uint16_t(index));
}

AddressBookChoice runAddressBook(CAccount& account, int32_t selectionType, const CApiAddresses* to,
                                 const CApiAddresses* cc, const CApiAddresses* bcc, uint32_t extendedFlags)
{
    CDialogAddressbook dialog(account, selectionType);
    dialog.setTo(to);
    dialog.setCc(cc);
    dialog.setBcc(bcc);
    dialog.setExtendedFlags(extendedFlags);
    AddressBookChoice choice;
    // The lists are copied whatever the result is, so callers have to test result for 1 before
    // they treat them as a new choice.
    choice.result = dialog.runModal();
    dialog.getTo(choice.to);
    dialog.getCc(choice.cc);
    dialog.getBcc(choice.bcc);
    dialog.getIndeterminate(choice.indeterminate);
    return choice;
}
