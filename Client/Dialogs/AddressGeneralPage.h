#pragma once
// The address editor's general page: names, phone rows, e-mail, messaging, preferred address, postal
// address, notes and picture.
#include "Client/Dialogs/AddressEditorTables.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct AddressEditState;
class CDialogBase;
class CImageAddressButton;
class CKindPullDown;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

class CAddressGeneralPage : public QObject
{
    Q_OBJECT
public:
    // A picture file larger than this is neither shown nor taken.
    static constexpr qint64 kMaxPictureBytes = 1000000;
    // The file panels: the path chosen, or the empty text after Cancel. The open panel gets its title
    // and start folder; the save panel its title and the proposed file name.
    using FilePanel = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
    static FilePanel& openPicturePanel();
    static FilePanel& savePicturePanel();

    // Finds the page's controls in the dialog's view and fills its menus.
    CAddressGeneralPage(AddressEditState& state, CDialogBase& dialog);

    // The picture file as the server keeps it (read before the page is filled).
    void setPictureBytes(QByteArray bytes) { mPictureBytes = std::move(bytes); }
    void load();
    // The name field takes the keyboard, as a new entry begins with its name.
    void focusName();
    void store();

    const AddressEditorTables::AddressSelection& selection() const { return mSelection; }
    const QImage& shownPicture() const { return mPicture; }
    // The checked kinds a phone row's menu would show now (the row's menu is made when it opens).
    std::vector<bool> availablePhoneKinds() const;
    std::vector<bool> availableEmailSlots() const;
    // Whether a picture command may be chosen now.
    bool validatePictureCommand(const char* action) const;

public Q_SLOTS:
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

private:
    void setUp();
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
    QWidget* window() const;

    AddressEditState& mState;
    CDialogBase& mDialog;
    AddressEditorTables::AddressSelection mSelection;
    QImage mPicture;
    QByteArray mPictureBytes;
    QString mNotesShown;  // the notes as loaded, to tell an edit from none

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
};
