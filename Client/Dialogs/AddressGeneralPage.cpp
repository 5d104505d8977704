// The address editor's general page: names, phone rows, e-mail, messaging, preferred address,
// postal address, notes and picture.
#include "Client/Dialogs/AddressGeneralPage.h"

#include "Client/Dialogs/AddressEditState.h"
#include "Client/Dialogs/AddressFields.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogFullName.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/ImageAddressButton.h"
#include "Client/Dialogs/KindPullDown.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Common/PlainText.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace DialogKit;
using namespace AddressEditorTables;

namespace {

// Moves the entry in mState.item to the page's controls with load() and back with store(). A
// phone, e-mail, messaging or postal control shows one of several fields, and mSelection says
// which. A handler that changes the kind first stores the visible text under the old kind, then
// changes mSelection and loads the new field. Pictures and the full name go to the item at once,
// without waiting for store(). The picture bytes must be set before load(), which decodes them.
constexpr quint32 kRefusal = DialogFlag::OK | MessageBoxFlag::IconError;
// Both spellings are listed because file name patterns can be case-sensitive.
const QStringList kPictureTypes = {QStringLiteral("png"), QStringLiteral("PNG"), QStringLiteral("jpg"),
                                   QStringLiteral("JPG"), QStringLiteral("bmp"), QStringLiteral("BMP"),
                                   QStringLiteral("tiff"), QStringLiteral("TIFF")};

QString pictureFilter()
{
    QStringList patterns;
    for (const QString& type : kPictureTypes)
        patterns << QStringLiteral("*.") + type;
    // Builds the form Qt's file dialogs expect, a label followed by patterns in brackets, such as
    // "Images (*.png *.PNG *.jpg)".
    return text("IDS_SCREENSHOT_IMAGES") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString defaultOpenPanel(QWidget* parent, const QString& title, const QString& start)
{
    return ModalLoop::openFileName(parent, title, start, pictureFilter(), true);
}

// The third argument is a file name here, not a folder as in the open panel, so it is placed in
// the home folder first.
QString defaultSavePanel(QWidget* parent, const QString& title, const QString& proposed)
{
    return ModalLoop::saveFileName(parent, title, QDir::home().filePath(proposed), pictureFilter(), true);
}

}  // namespace

// Returns a reference to one function shared by all pages, so a caller can assign its own panel.
// While it is empty, onNewPicture() uses defaultOpenPanel.
CAddressGeneralPage::FilePanel& CAddressGeneralPage::openPicturePanel()
{
    static FilePanel panel;
    return panel;
}

// Works like openPicturePanel(), with defaultSavePanel used by onSaveAsPicture() while it is
// empty.
CAddressGeneralPage::FilePanel& CAddressGeneralPage::savePicturePanel()
{
    static FilePanel panel;
    return panel;
}

CAddressGeneralPage::CAddressGeneralPage(AddressEditState& state, CDialogBase& dialog)
    : QObject(&dialog), mState(state), mDialog(dialog)
{
    const CDialogBaseView* v = dialog.view();
    const auto find = [v]<class W>(W*& out, const char* name) { out = v->findChild<W*>(QString::fromLatin1(name)); };
    find(mNameEdit, "mNameEdit");
    find(mNameButton, "mNameButton");
    find(mTitleEdit, "mTitleEdit");
    find(mCompanyEdit, "mCompanyEdit");
    for (int i = 0; i < 5; ++i) {
        // Rows count from 0 in the code but from 1 in the control names, so row 0 is mPhoneEdit1
        // and row 4 is mPhoneEdit5.
        const QByteArray n = QByteArray::number(i + 1);
        find(mPhoneEdit[size_t(i)], QByteArray("mPhoneEdit" + n).constData());
        find(mPhoneLabel[size_t(i)], QByteArray("mPhoneLabel" + n).constData());
        find(mPhonePopup[size_t(i)], QByteArray("mPhonePopup" + n).constData());
    }
    find(mStreetEdit, "mStreetEdit");
    find(mPostalCodeEdit, "mPostalCodeEdit");
    find(mCityEdit, "mCityEdit");
    find(mStateEdit, "mStateEdit");
    find(mCountryEdit, "mCountryEdit");
    find(mAddressTypButton, "mAddressTypButton");
    find(mMailEdit, "mMailEdit");
    find(mMailLabel, "mMailLabel");
    find(mMailPopup, "mMailPopup");
    find(mInstanMessangerEdit, "mInstanMessangerEdit");
    find(mInstanMessangerPopup, "mInstanMessangerPopup");
    find(mWebEdit, "mWebEdit");
    find(mPreferedAddress, "mPreferedAddress");
    find(mImageView, "mImageView");
    find(mCommentEdit, "mCommentEdit");
    // Must come after the lookups, as it uses the controls found above without checking them.
    setUp();
}

QWidget* CAddressGeneralPage::window() const
{
    return mDialog.window();
}

// ---- set-up ------------------------------------------------------------------------------------------

void CAddressGeneralPage::setUp()
{
    // The entries follow kPreferredChoices, so store() can use the popup index as an index into
    // that table.
    mPreferedAddress->clear();
    for (const PreferredChoice& choice : kPreferredChoices)
        mPreferedAddress->addItem(text(choice.labelKey));
    // The popup index is likewise the position in kImServices, which onIMChanged() relies on.
    mInstanMessangerPopup->clear();
    for (const ImService& service : kImServices)
        mInstanMessangerPopup->addItem(text(service.labelKey));
    for (int row = 0; row < 5; ++row) {
        // The row is captured by value, since the loop variable is gone when the signal arrives.
        // The menu is filled each time it opens, so its ticks follow the item.
        connect(mPhonePopup[size_t(row)], &CKindPullDown::willPopUp, this, [this, row] { fillPhoneMenu(row); });
        connect(mPhonePopup[size_t(row)], &CKindPullDown::kindChosen, this,
                [this, row](int kind) { onPhoneNumberChanged(row, kind); });
    }
    connect(mMailPopup, &CKindPullDown::willPopUp, this, &CAddressGeneralPage::fillEmailMenu);
    connect(mMailPopup, &CKindPullDown::kindChosen, this, &CAddressGeneralPage::onEmailChanged);
    connect(mInstanMessangerPopup, &QComboBox::activated, this, &CAddressGeneralPage::onIMChanged);

    mTitleEdit->clear();
    mTitleEdit->addItems({text("IDS_ADDR_PROF"), text("IDS_ADDR_DR")});
    // Adding entries to an empty combo box selects the first one, so the text is cleared to keep a
    // title from appearing that nobody chose.
    mTitleEdit->setEditText(QString());
    mAddressTypButton->clear();
    for (const PostalKind& kind : kPostalKinds)
        mAddressTypButton->addItem(text(kind.labelKey));
    connect(mAddressTypButton, &QComboBox::activated, this, &CAddressGeneralPage::onButtonAddress);
    connect(mNameButton, &QAbstractButton::clicked, this, &CAddressGeneralPage::onButtonFullName);

    connect(mImageView, &QAbstractButton::clicked, this, &CAddressGeneralPage::onNewPicture);
    // The image button is the menu's parent and deletes it.
    auto* menu = new QMenu(mImageView);
    // The action name is kept as the menu action's data and goes to validatePictureCommand() when
    // the menu opens, so it must match the strings compared there exactly.
    const auto entry = [&](const char* key, void (CAddressGeneralPage::*slot)(), const char* action) {
        QAction* a = menu->addAction(text(key));
        a->setData(QString::fromLatin1(action));
        connect(a, &QAction::triggered, this, slot);
    };
    entry("ID_ACTIONS_ADDPICTURE", &CAddressGeneralPage::onNewPicture, "onNewPicture:");
    menu->addSeparator();
    entry("ID_PICTURE_REMOVE", &CAddressGeneralPage::onRemovePicture, "onRemovePicture:");
    entry("ID_PICTURE_REPLACE", &CAddressGeneralPage::onReplacePicture, "onReplacePicture:");
    entry("ID_PICTURE_COPY", &CAddressGeneralPage::onCopyPicture, "onCopyPicture:");
    menu->addSeparator();
    entry("ID_PICTURE_SAVEAS", &CAddressGeneralPage::onSaveAsPicture, "onSaveAsPicture:");
    // Whether a command applies depends on the picture shown at that moment, so the state is
    // worked out at each opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                a->setEnabled(validatePictureCommand(a->data().toString().toLatin1().constData()));
    });
    mImageView->setRightMenu(menu);
}

// ---- fill and store ------------------------------------------------------------------------------------

void CAddressGeneralPage::load()
{
    CApiAddressItem& item = *mState.item;
    QString value;
    item.getDisplayName(value);
    mNameEdit->setText(value);
    item.getTitle(value);
    mTitleEdit->setEditText(value);
    item.getWebSite(value);
    mWebEdit->setText(value);
    item.getCompany(value);
    mCompanyEdit->setPlainText(value);
    loadNotes();
    // Must come before the phone, postal, e-mail and messaging loads, which all ask mSelection
    // which field to show.
    loadAddressSelection();
    for (int row = 0; row < 5; ++row)
        loadPhoneAddress(row);
    loadPostalAddress();
    loadEmailAddress();
    loadIMAddress();
    mPreferedAddress->setCurrentIndex(preferredIndex(item.getPreferredType()));
    loadPicture();
}

void CAddressGeneralPage::focusName()
{
    mNameEdit->setFocus();
}

// Writes only the fields now visible in the switchable rows. Those shown earlier were already
// written by the handlers when their kind was changed.
void CAddressGeneralPage::store()
{
    CApiAddressItem& item = *mState.item;
    item.setDisplayName(mNameEdit->text());
    item.setTitle(mTitleEdit->currentText());
    item.setWebSite(mWebEdit->text());
    item.setCompany(mCompanyEdit->toPlainText());
    saveNotes();
    const int preferred = mPreferedAddress->currentIndex();
    // With no entry chosen the index is -1, and the item keeps the preferred type it had.
    if (preferred >= 0 && preferred < int(kPreferredChoices.size()))
        item.setPreferredType(kPreferredChoices[size_t(preferred)].type);
    storeAddressSelection();
    storeAllPhoneAddresses();
    storeEMailAddress();
    storeIMAddress();
    storePostalAddress();
}

// ---- phone rows ----------------------------------------------------------------------------------------

void CAddressGeneralPage::loadPhoneAddress(int row)
{
    mPhoneEdit[size_t(row)]->setText(phoneNumber(*mState.item, mSelection.phone[size_t(row)]));
}

void CAddressGeneralPage::storeAllPhoneAddresses()
{
    for (int row = 0; row < 5; ++row)
        storePhoneNumber(*mState.item, mSelection.phone[size_t(row)], mPhoneEdit[size_t(row)]->text());
}

// Element n answers for kind n, so the result lines up with the titles fillPhoneMenu() builds from
// kPhoneKinds. It reads the item, not the edit controls.
std::vector<bool> CAddressGeneralPage::availablePhoneKinds() const
{
    std::vector<bool> checked;
    for (int kind = 0; kind < kPhoneKindCount; ++kind)
        checked.push_back(!phoneNumber(*mState.item, kind).isEmpty());
    return checked;
}

void CAddressGeneralPage::fillPhoneMenu(int row)
{
    QStringList titles;
    for (const Slot& kind : kPhoneKinds)
        titles << text(kind.labelKey);
    mPhonePopup[size_t(row)]->setEntries(titles, availablePhoneKinds());
}

void CAddressGeneralPage::onPhoneNumberChanged(int row, int kind)
{
    // Both numbers are used as array indexes below, so anything out of range is dropped before the
    // item or the selection is touched.
    if (row < 0 || row >= 5 || kind < 0 || kind >= kPhoneKindCount)
        return;
    // Nothing typed into any row is lost when a row changes its kind.
    storeAllPhoneAddresses();
    // Changed only after the store above. If row 0 goes from kind 2 to kind 4, its text is written
    // to kind 2 and the row then reads kind 4; the other order would write the old number into
    // kind 4.
    mSelection.phone[size_t(row)] = kind;
    loadPhoneAddress(row);
    mPhoneLabel[size_t(row)]->setText(text(kPhoneKinds[size_t(kind)].labelKey));
    mState.changed = true;
}

// ---- e-mail and messaging ------------------------------------------------------------------------------

void CAddressGeneralPage::loadEmailAddress()
{
    mMailEdit->setText(emailAddress(*mState.item, mSelection.emailSlot));
}

void CAddressGeneralPage::storeEMailAddress()
{
    storeEmailAddress(*mState.item, mSelection.emailSlot, mMailEdit->text());
}

// Element n answers for slot n, in the order of the titles in fillEmailMenu().
std::vector<bool> CAddressGeneralPage::availableEmailSlots() const
{
    std::vector<bool> checked;
    for (int slot = 0; slot < kEmailSlotCount; ++slot)
        checked.push_back(!emailAddress(*mState.item, slot).isEmpty());
    return checked;
}

void CAddressGeneralPage::fillEmailMenu()
{
    QStringList titles;
    for (const Slot& slot : kEmailSlots)
        titles << text(slot.labelKey);
    mMailPopup->setEntries(titles, availableEmailSlots());
}

void CAddressGeneralPage::onEmailChanged(int slot)
{
    if (slot < 0 || slot >= kEmailSlotCount)
        return;
    // emailSlot still names the old slot here, so the typed address goes where it was read from.
    storeEMailAddress();
    mSelection.emailSlot = slot;
    loadEmailAddress();
    mMailLabel->setText(text(kEmailSlots[size_t(slot)].labelKey));
    mState.changed = true;
}

void CAddressGeneralPage::loadIMAddress()
{
    // The selection holds the service's own number, while the popup and the table use positions,
    // so imPosition() converts one to the other. A number without a position leaves the controls
    // as they are.
    const int position = imPosition(mSelection.imService);
    if (position < 0)
        return;
    QString value;
    AddressFields::getFieldString(mState.item.get(), value, QString::fromLatin1(kImServices[size_t(position)].field));
    mInstanMessangerEdit->setText(value);
    mInstanMessangerPopup->setCurrentIndex(position);
}

void CAddressGeneralPage::storeIMAddress()
{
    // A service missing from the table has no field to write to, so nothing is stored for it.
    const int position = imPosition(mSelection.imService);
    if (position >= 0)
        AddressFields::setFieldString(mState.item.get(), mInstanMessangerEdit->text(),
                       QString::fromLatin1(kImServices[size_t(position)].field));
}

void CAddressGeneralPage::onIMChanged(int position)
{
    if (position < 0 || position >= kImServiceCount)
        return;
    // Stored under the old service before imService changes, as with the phone and e-mail rows.
    storeIMAddress();
    // The popup gives a position, but the selection keeps the service's number.
    mSelection.imService = kImServices[size_t(position)].number;
    loadIMAddress();
    mState.changed = true;
}

// ---- which kind every row shows ------------------------------------------------------------------------

void CAddressGeneralPage::loadAddressSelection()
{
    mSelection.load(*mState.item);
    updateRowLabels();
}

// The phone kinds index kPhoneKinds directly, so mSelection must hold values from 0 to
// kPhoneKindCount - 1. An e-mail slot outside its table gives an empty label.
void CAddressGeneralPage::updateRowLabels()
{
    for (int row = 0; row < 5; ++row)
        mPhoneLabel[size_t(row)]->setText(text(kPhoneKinds[size_t(mSelection.phone[size_t(row)])].labelKey));
    const int slot = mSelection.emailSlot;
    mMailLabel->setText(slot >= 0 && slot < kEmailSlotCount ? text(kEmailSlots[size_t(slot)].labelKey) : QString());
}

void CAddressGeneralPage::storeAddressSelection()
{
    mSelection.store(*mState.item);
}

// ---- names ---------------------------------------------------------------------------------------------

void CAddressGeneralPage::setDisplayName()
{
    // The name parts have no controls on this page, so they are read from the item, where the
    // full-name dialog works.
    QString last, first, middle;
    mState.item->getLastName(last);
    mState.item->getFirstName(first);
    mState.item->getMiddleInitial(middle);
    const QString name = composeDisplayName(last, first, middle);
    mNameEdit->setText(name);
    // The item is updated together with the edit control, so code that reads the name before the
    // next store(), such as onSaveAsPicture(), gets the new one.
    mState.item->setDisplayName(name);
}

void CAddressGeneralPage::onButtonFullName()
{
    CDialogFullName dialog(mState.item);
    const int result = dialog.runModal();
    // Set whatever the result, while the display name is composed again only after OK.
    mState.changed = true;
    if (result == DialogResult::OK)
        setDisplayName();
}

// ---- postal address ------------------------------------------------------------------------------------

void CAddressGeneralPage::loadPostalAddress()
{
    // The five fields come in the order street, postal code, city, country, state.
    // storePostalAddress() must use the same order, or values would move between fields on a round
    // trip.
    const PostalKind& kind = postalKind(mSelection.postal);
    mStreetEdit->setPlainText(readSlot(*mState.item, kind.fields[0]));
    mPostalCodeEdit->setText(readSlot(*mState.item, kind.fields[1]));
    mCityEdit->setText(readSlot(*mState.item, kind.fields[2]));
    mCountryEdit->setText(readSlot(*mState.item, kind.fields[3]));
    mStateEdit->setText(readSlot(*mState.item, kind.fields[4]));
    // Kinds 0 and 1 are their own popup positions and every other value shows the third entry, so
    // 5 gives index 2. Setting the index does not call onButtonAddress().
    mAddressTypButton->setCurrentIndex(mSelection.postal == 0 ? 0 : mSelection.postal == 1 ? 1 : 2);
}

void CAddressGeneralPage::storePostalAddress()
{
    const PostalKind& kind = postalKind(mSelection.postal);
    writeSlot(*mState.item, kind.fields[0], mStreetEdit->toPlainText());
    writeSlot(*mState.item, kind.fields[1], mPostalCodeEdit->text());
    writeSlot(*mState.item, kind.fields[2], mCityEdit->text());
    writeSlot(*mState.item, kind.fields[3], mCountryEdit->text());
    writeSlot(*mState.item, kind.fields[4], mStateEdit->text());
}

void CAddressGeneralPage::onButtonAddress(int kind)
{
    // Runs while mSelection.postal is still the old kind, so the visible address is written back
    // to its own fields. A negative kind then just reloads the same address.
    storePostalAddress();
    if (kind >= 0)
        mSelection.postal = kind;
    // The former value is put back instead of false, so a call made during a longer load does not
    // end that load's mark early.
    const bool loading = mState.loading;
    mState.loading = true;
    loadPostalAddress();
    mState.loading = loading;
    mState.changed = true;
}

// ---- notes ---------------------------------------------------------------------------------------------

void CAddressGeneralPage::loadNotes()
{
    const std::shared_ptr<CApiFormattedText> notes = mState.item->copyFormattedNotes();
    QString html;
    QString plain;
    notes->getHtmlText(html);
    notes->getPlainText(plain);
    // Notes are shown as their words: the markup of a shared address book could hide text or make the
    // editor read local files as pictures.
    if (notes->textType() == 2 && plain.isEmpty() && !html.isEmpty())
        plain = PlainText::fromHtml(html);
    // Notes of any other type appear empty. As mNotesShown is then empty too, saveNotes() leaves
    // them untouched unless the user types something.
    if (notes->textType() == 1 || notes->textType() == 2)
        mCommentEdit->setPlainText(plain);
    else
        mCommentEdit->clear();
    // Read back from the control because it normalises text: "a\r\nb" comes back as "a\nb".
    // Comparing with the raw text would make untouched notes look edited.
    mNotesShown = mCommentEdit->toPlainText();
}

void CAddressGeneralPage::saveNotes()
{
    const std::shared_ptr<CApiFormattedText> notes = mState.item->copyFormattedNotes();
    const QString plain = mCommentEdit->toPlainText();
    // Notes left as they were keep their formatting.
    if (plain == mNotesShown)
        return;
    // Cleared notes leave no empty HTML document behind.
    notes->setHtmlText(plain.isEmpty() ? QString() : mCommentEdit->toHtml());
    // Both forms are written, so the plain text keeps matching the HTML set above.
    notes->setPlainText(plain);
}

// ---- picture -------------------------------------------------------------------------------------------

void CAddressGeneralPage::loadPicture()
{
    // Bytes that cannot be decoded give a null image, the same as having no bytes, so the page
    // then shows no picture.
    showPicture(mPictureBytes.isEmpty() ? QImage() : QImage::fromData(mPictureBytes));
}

// Keeps mPicture and the button in step. The picture commands ask mPicture, and a null image there
// means there is no picture.
void CAddressGeneralPage::showPicture(const QImage& image)
{
    mPicture = image;
    mImageView->setImage(image);
}

bool CAddressGeneralPage::validatePictureCommand(const char* action) const
{
    // Wrapped in a QByteArray so that == compares the characters and not the pointers.
    const QByteArray a(action);
    if (a == "onNewPicture:")
        return mPicture.isNull();
    if (a == "onRemovePicture:" || a == "onCopyPicture:" || a == "onReplacePicture:" || a == "onSaveAsPicture:")
        return !mPicture.isNull();
    // A name not listed above stays enabled, so a new command that needs a picture must be added
    // to the test.
    return true;
}

// Checks everything before it changes anything: each refusal returns with the item, the shown
// picture and the changed mark as they were.
bool CAddressGeneralPage::takePicture(const QString& path)
{
    const QFileInfo info(path);
    // This cheap check spares reading a file known to be too large. Exactly 1000000 bytes is still
    // accepted.
    if (info.size() > kMaxPictureBytes) {
        PelquinMessageBox(window(), QStringLiteral("IDS_PICTURE_TOO_LARGE"), kRefusal);
        return false;
    }
    // Read no further than the limit: a file that grows meanwhile, or a device that reports no
    // size, cannot fill the memory.
    QFile file(path);
    // The one extra byte tells a file at the limit from a longer one: 1000000 bytes read is
    // accepted, 1000001 is refused. A file that cannot be opened gives no bytes and ends at the
    // unreadable-picture message.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(kMaxPictureBytes + 1) : QByteArray();
    if (bytes.size() > kMaxPictureBytes) {
        PelquinMessageBox(window(), QStringLiteral("IDS_PICTURE_TOO_LARGE"), kRefusal);
        return false;
    }
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        PelquinMessageBox(window(), QStringLiteral("IDS_PICTURE_NOT_READABLE"), kRefusal);
        return false;
    }
    // The item receives the path, not the bytes, and only once the content has proved to be an
    // image.
    mState.item->setPicture(path);
    showPicture(image);
    mState.changed = true;
    return true;
}

void CAddressGeneralPage::onNewPicture()
{
    // Either branch gives a temporary copy, which the const reference keeps alive to the end of
    // the method.
    const FilePanel& panel = openPicturePanel() ? openPicturePanel() : FilePanel(defaultOpenPanel);
    const QString path = panel(window(), text("IDS_INSERT_GRAPHIC"), QDir::homePath());
    // An empty path means Cancel. The result of takePicture() is not needed, as it has already
    // told the user of a refusal.
    if (!path.isEmpty())
        takePicture(path);
}

void CAddressGeneralPage::onReplacePicture()
{
    // Choosing a new file replaces the old picture only if takePicture() accepts it, so Cancel or
    // a refusal keeps the present one.
    onNewPicture();
}

void CAddressGeneralPage::onRemovePicture()
{
    mState.item->setPicture(QString());
    showPicture(QImage());
    mState.changed = true;
}

void CAddressGeneralPage::onCopyPicture()
{
    if (mPicture.isNull())
        return;
    // Not deleted here, because the clipboard takes ownership in setMimeData().
    auto* data = new QMimeData;
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // Writing TIFF fails when Qt has no writer for it. The copy then still carries the general
    // image data added below.
    if (QImageWriter(&buffer, "tiff").write(mPicture))
        data->setData(QStringLiteral("image/tiff"), tiff);
    data->setImageData(mPicture);
    QGuiApplication::clipboard()->setMimeData(data);
}

void CAddressGeneralPage::onSaveAsPicture()
{
    if (mPicture.isNull())
        return;
    QString name;
    mState.item->getDisplayName(name);
    // The display name becomes the proposed file name, so it passes through plainFileName() first.
    // An entry without a name uses the text for unnamed ones.
    const QString proposed = plainFileName(name.isEmpty() ? text("IDS_UNNAMED") : name) + QStringLiteral(".png");
    const FilePanel& panel = savePicturePanel() ? savePicturePanel() : FilePanel(defaultSavePanel);
    const QString path = panel(window(), text("IDS_ATTACHMENT_SAVE"), proposed);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix chosen by the user decides the format, in any case: "photo.JPEG" is written as
    // JPG. A name without a suffix is written as PNG.
    const char* format = suffix == u"jpg" || suffix == u"jpeg" ? "jpg" : suffix == u"bmp" ? "bmp" : suffix == u"tiff" ? "tiff" : "png";
    if (!mPicture.save(path, format))
        PelquinMessageBox(window(), QStringLiteral("IDS_PICTURE_SAVE_FAILED"), kRefusal);
}
