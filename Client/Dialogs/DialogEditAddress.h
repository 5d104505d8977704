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
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "QVAPI/account/FieldDefs.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CAddressAllFields;
class CApiAddressCategories;
class CApiAddressItem;
class CApiArchive;
class CCategoriesList;
class CImageAddressButton;
class CKindPullDown;
class CTabView;
class CTextDatePicker;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;
class QTextEdit;
class QUrl;

class CDialogEditAddress : public CDialogBase, public CToolbarDelegate, public CTabViewProtocol
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogEditAddress");
    static inline const QString kToolbarLabel = QStringLiteral("_DIALOG_ADDRESS_EDIT_IDENT_");
    enum Page : int { kPageGeneral = 0, kPageDetails = 1, kPageAllFields = 2, kPageInformation = 3 };
    // A picture file larger than this is neither shown nor taken.
    static constexpr qint64 kMaxPictureBytes = 1000000;

    // The target archive is kept for the callers and not used. The save archive (may be null) is where
    // a save without a folder choice checks its rights and where the folder choice starts.
    CDialogEditAddress(std::shared_ptr<CApiArchive> targetArchive, std::shared_ptr<CApiArchive> saveArchive,
                       std::shared_ptr<CApiAddressItem> item, bool newAddress = false);
    ~CDialogEditAddress() override;

    // ---- seams for what other windows provide ----------------------------------------------------

    // Prints the entry (the print job of the document windows); without one the Print item is disabled.
    static std::function<void(QObject* sender, CApiAddressItem& item)>& printJob();
    // The file panels: the path chosen, or the empty text after Cancel. The open panel gets its title
    // and start folder; the save panel its title and the proposed file name.
    using FilePanel = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
    static FilePanel& openPicturePanel();
    static FilePanel& savePicturePanel();

    // ---- named fields of an entry (a field is one user field of the entry) --------------------------

    // 0 unless the entry has a text field of that name (no regard to case): the number its text
    // begins with.
    static int32_t getFieldLong(CApiAddressItem* item, const QString& name);
    // The text of such a field; empty otherwise.
    static void getFieldString(CApiAddressItem* item, QString& out, const QString& name);
    // The date of a date field of that name; the 1970 moment (no date) otherwise.
    static QDateTime getFieldDate(CApiAddressItem* item, const QString& name);
    // Replaces the field by a date field; no date (the 1970 moment, or invalid) removes it.
    static void setFieldDate(CApiAddressItem* item, const QDateTime& date, const QString& name);
    // A text field with the number in decimal and the flags 3 (hidden from the all-fields list).
    static void setFieldInt(CApiAddressItem* item, int32_t value, const QString& name);
    // Replaces every field of that name (no regard to case) by a text field with the flags | 2; the
    // empty text removes the field.
    static void setFieldString(CApiAddressItem* item, const QString& text, const QString& name, uint32_t flags = 0);

    // ---- the frame ------------------------------------------------------------------------------------

    enum class SaveResult { Saved, Cancelled, Failed };
    // Stores the page on screen, chooses a folder when forced or when the entry may not be saved
    // where it is, and saves. A failure has been told to the user.
    SaveResult saveAddress(bool forceFolderChoice);
    // Whether the entry may be saved into the save archive (a server request, made off this thread).
    bool checkAccessRight();
    void updateTitle();

    using CDialogBase::onButtonOk;
    // Saves and ends with 1; stays open when the folder choice was cancelled or the save failed.
    bool onButtonOk() override;
    // With changes, asks whether to save them: Yes saves and ends with 1, No ends with 2, Cancel stays.
    bool onButtonCancel() override;

    // Shows a page as a click on its tab does: the page left is stored, the page entered filled.
    void selectPage(int index);
    int currentPage() const;

    CApiAddressItem* item() const { return mAddressItem.get(); }
    const std::shared_ptr<CApiArchive>& currentArchive() const { return mCurrentArchive; }
    bool isNewEntry() const { return mNewEntry; }
    bool isAddressChanged() const { return mAddressChanged; }
    void setAddressChanged(bool changed) { mAddressChanged = changed; }
    const AddressEditorTables::AddressSelection& selection() const { return mSelection; }
    const QImage& shownPicture() const { return mPicture; }
    CTabView* tabView() const { return mTabView; }
    CAddressAllFields* allFieldsList() const { return mAllFieldList; }
    QTextBrowser* summary() const { return mWebSummary; }
    // The checked kinds a phone row's menu would show now (the row's menu is made when it opens).
    std::vector<bool> availablePhoneKinds() const;
    std::vector<bool> availableEmailSlots() const;
    // Whether a picture command may be chosen now.
    bool validatePictureCommand(const char* action) const;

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

    // General page.
    void onPhoneNumberChanged(int row, int kind);
    void onEmailChanged(int slot);
    void onIMChanged(int position);
    void onButtonFullName();
    void onButtonAddress(int kind);
    void onNewPicture();
    void onReplacePicture();
    void onRemovePicture();
    void onCopyPicture();
    void onSaveAsPicture();
    // Takes a picture file: false (and the user is told) when it is too large or no picture.
    bool takePicture(const QString& path);

    // Details page.
    void onAddreditAll();
    void onAddreditNone();

    // All-fields page.
    void onFieldSelection(int view);
    void checkButtons();
    void openNewFieldDialog();
    void openEditFieldDialog();
    void openDeleteField();

    // Information page: a link of the contact card was clicked.
    void onSummaryLink(const QUrl& url);
    void onCheckClose(bool on);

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

    void onInitialSetupPage1();
    void onInitialSetupPage2();
    void onInitialSetupPage3();
    void onInitialSetupPage4();
    void onAddressSetupPage(int index);
    void onAddressSavePage(int index);
    void onAddressSetupPage1();
    void onAddressSetupPage2();
    void onAddressSetupPage3();
    void onAddressSetupPage4();
    void onAddressSavePage1();
    void onAddressSavePage2();
    void onAddressSavePage3();

    // General page rows.
    void loadPhoneAddress(int row);
    void storeAllPhoneAddresses();
    void loadEmailAddress();
    void storeEMailAddress();
    void loadIMAddress();
    void storeIMAddress();
    void loadAddressSelection();
    void storeAddressSelection();
    void updateRowLabels();
    void loadPostalAddress();
    void storePostalAddress();
    void loadNotes();
    void saveNotes();
    void loadPicture();
    void showPicture(const QImage& image);
    void setDisplayName();
    void fillPhoneMenu(int row);
    void fillEmailMenu();

    // Details page.
    void loadDates();
    void storeDates();

    // The save itself (off this thread): the archive's field definitions when they changed, then the
    // entry.
    // Writes the definitions waiting (when any) and the entry; on the modal wait's thread, with only
    // what it is given.
    static bool writeEntry(CApiAddressItem& item, const std::shared_ptr<CApiArchive>& target,
                           FieldDefArchiveArray* defs, const FieldDefList* pending);
    void tellSaveFailed();

    bool mNewEntry = false;
    std::shared_ptr<CApiAddressItem> mAddressItem;
    std::shared_ptr<CApiArchive> mTargetArchive;
    std::shared_ptr<CApiArchive> mCurrentArchive;
    AddressEditorTables::AddressSelection mSelection;
    bool mAddressChanged = false;
    std::array<bool, 4> m_Filled{};
    bool m_Loading = false;

    // What the server keeps, read once.
    QImage mPicture;
    QByteArray mPictureBytes;
    std::shared_ptr<CApiAddressCategories> mCategories;
    std::shared_ptr<FieldDefArchiveArray> mDefs;  // shared with a write that may outlast the editor
    // Definitions the all-fields page wants written at the next save; none when they did not change.
    std::optional<FieldDefList> mPendingDefs;

    // Outlets.
    CTabView* mTabView = nullptr;
    QLineEdit* mNameEdit = nullptr;
    QAbstractButton* mNameButton = nullptr;
    QComboBox* mTitleEdit = nullptr;
    QPlainTextEdit* mCompanyEdit = nullptr;
    std::array<QLineEdit*, 5> mPhoneEdit{};
    std::array<QLabel*, 5> mPhoneLabel{};
    std::array<CKindPullDown*, 5> mPhonePopup{};
    QPlainTextEdit* mStreetEdit = nullptr;
    QLineEdit* mPostalCodeEdit = nullptr;
    QLineEdit* mCityEdit = nullptr;
    QLineEdit* mStateEdit = nullptr;
    QLineEdit* mCountryEdit = nullptr;
    QComboBox* mAddressTypButton = nullptr;
    QLineEdit* mMailEdit = nullptr;
    QLabel* mMailLabel = nullptr;
    CKindPullDown* mMailPopup = nullptr;
    QLineEdit* mInstanMessangerEdit = nullptr;
    QComboBox* mInstanMessangerPopup = nullptr;
    QLineEdit* mWebEdit = nullptr;
    QComboBox* mPreferedAddress = nullptr;
    CImageAddressButton* mImageView = nullptr;
    QTextEdit* mCommentEdit = nullptr;
    QString mNotesShown;  // the notes as loaded, to tell an edit from none
    std::vector<std::pair<const AddressEditorTables::DetailField*, QLineEdit*>> mDetailEdits;
    QComboBox* mSuffixEdit = nullptr;
    QLineEdit* mPdaCategoryEdit = nullptr;
    CTextDatePicker* mBirthdayEdit = nullptr;
    CTextDatePicker* mAnniversityEdit = nullptr;
    CCategoriesList* mCategoriesList = nullptr;
    QComboBox* mFieldSelectionPopup = nullptr;
    CAddressAllFields* mAllFieldList = nullptr;
    QAbstractButton* mAddFieldButton = nullptr;
    QAbstractButton* mDeleteFieldButton = nullptr;
    QAbstractButton* mPreferenceFieldButton = nullptr;
    QTextBrowser* mWebSummary = nullptr;
    // The contact card in place of the summary, when the web views offer it.
    class IContactCardView* mCardView = nullptr;
    QCheckBox* mCheckCloseButton = nullptr;
    QComboBox* mPriorityPopup = nullptr;
};

// Opens the editor modelessly for an entry (the main window's commands): the entry's archive is the
// save archive; a new entry opens on the general page. The shell keeps the editor until it ends.
CDialogEditAddress* openAddressEditor(std::shared_ptr<CApiAddressItem> item, bool newAddress);
