// The address editor's general page: names, phone rows, e-mail, messaging, preferred address,
// postal address, notes and picture.
#include "Client/Dialogs/DialogEditAddress.h"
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

constexpr quint32 kRefusal = DialogFlag::OK | MessageBoxFlag::IconError;
const QStringList kPictureTypes = {QStringLiteral("png"), QStringLiteral("PNG"), QStringLiteral("jpg"),
                                   QStringLiteral("JPG"), QStringLiteral("bmp"), QStringLiteral("BMP"),
                                   QStringLiteral("tiff"), QStringLiteral("TIFF")};

QString pictureFilter()
{
    QStringList patterns;
    for (const QString& type : kPictureTypes)
        patterns << QStringLiteral("*.") + type;
    return text("IDS_SCREENSHOT_IMAGES") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString defaultOpenPanel(QWidget* parent, const QString& title, const QString& start)
{
    return ModalLoop::openFileName(parent, title, start, pictureFilter(), true);
}

QString defaultSavePanel(QWidget* parent, const QString& title, const QString& proposed)
{
    return ModalLoop::saveFileName(parent, title, QDir::home().filePath(proposed), pictureFilter(), true);
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------------

void CDialogEditAddress::onInitialSetupPage1()
{
    mPreferedAddress->clear();
    for (const PreferredChoice& choice : kPreferredChoices)
        mPreferedAddress->addItem(text(choice.labelKey));
    mInstanMessangerPopup->clear();
    for (const ImService& service : kImServices)
        mInstanMessangerPopup->addItem(text(service.labelKey));
    for (int row = 0; row < 5; ++row) {
        connect(mPhonePopup[size_t(row)], &CKindPullDown::willPopUp, this, [this, row] { fillPhoneMenu(row); });
        connect(mPhonePopup[size_t(row)], &CKindPullDown::kindChosen, this,
                [this, row](int kind) { onPhoneNumberChanged(row, kind); });
    }
    connect(mMailPopup, &CKindPullDown::willPopUp, this, &CDialogEditAddress::fillEmailMenu);
    connect(mMailPopup, &CKindPullDown::kindChosen, this, &CDialogEditAddress::onEmailChanged);
    connect(mInstanMessangerPopup, &QComboBox::activated, this, &CDialogEditAddress::onIMChanged);

    mTitleEdit->clear();
    mTitleEdit->addItems({text("IDS_ADDR_PROF"), text("IDS_ADDR_DR")});
    mTitleEdit->setEditText(QString());
    mAddressTypButton->clear();
    for (const PostalKind& kind : kPostalKinds)
        mAddressTypButton->addItem(text(kind.labelKey));
    connect(mAddressTypButton, &QComboBox::activated, this, &CDialogEditAddress::onButtonAddress);
    connect(mNameButton, &QAbstractButton::clicked, this, &CDialogEditAddress::onButtonFullName);

    connect(mImageView, &QAbstractButton::clicked, this, &CDialogEditAddress::onNewPicture);
    auto* menu = new QMenu(mImageView);
    const auto entry = [&](const char* key, void (CDialogEditAddress::*slot)(), const char* action) {
        QAction* a = menu->addAction(text(key));
        a->setData(QString::fromLatin1(action));
        connect(a, &QAction::triggered, this, slot);
    };
    entry("ID_ACTIONS_ADDPICTURE", &CDialogEditAddress::onNewPicture, "onNewPicture:");
    menu->addSeparator();
    entry("ID_PICTURE_REMOVE", &CDialogEditAddress::onRemovePicture, "onRemovePicture:");
    entry("ID_PICTURE_REPLACE", &CDialogEditAddress::onReplacePicture, "onReplacePicture:");
    entry("ID_PICTURE_COPY", &CDialogEditAddress::onCopyPicture, "onCopyPicture:");
    menu->addSeparator();
    entry("ID_PICTURE_SAVEAS", &CDialogEditAddress::onSaveAsPicture, "onSaveAsPicture:");
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                a->setEnabled(validatePictureCommand(a->data().toString().toLatin1().constData()));
    });
    mImageView->setRightMenu(menu);
}

// ---- fill and store ------------------------------------------------------------------------------------

void CDialogEditAddress::onAddressSetupPage1()
{
    CApiAddressItem& item = *mAddressItem;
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
    loadAddressSelection();
    for (int row = 0; row < 5; ++row)
        loadPhoneAddress(row);
    loadPostalAddress();
    loadEmailAddress();
    loadIMAddress();
    mPreferedAddress->setCurrentIndex(preferredIndex(item.getPreferredType()));
    loadPicture();
}

void CDialogEditAddress::onAddressSavePage1()
{
    CApiAddressItem& item = *mAddressItem;
    item.setDisplayName(mNameEdit->text());
    item.setTitle(mTitleEdit->currentText());
    item.setWebSite(mWebEdit->text());
    item.setCompany(mCompanyEdit->toPlainText());
    saveNotes();
    const int preferred = mPreferedAddress->currentIndex();
    if (preferred >= 0 && preferred < int(kPreferredChoices.size()))
        item.setPreferredType(kPreferredChoices[size_t(preferred)].type);
    storeAddressSelection();
    storeAllPhoneAddresses();
    storeEMailAddress();
    storeIMAddress();
    storePostalAddress();
}

// ---- phone rows ----------------------------------------------------------------------------------------

void CDialogEditAddress::loadPhoneAddress(int row)
{
    mPhoneEdit[size_t(row)]->setText(phoneNumber(*mAddressItem, mSelection.phone[size_t(row)]));
}

void CDialogEditAddress::storeAllPhoneAddresses()
{
    for (int row = 0; row < 5; ++row)
        storePhoneNumber(*mAddressItem, mSelection.phone[size_t(row)], mPhoneEdit[size_t(row)]->text());
}

std::vector<bool> CDialogEditAddress::availablePhoneKinds() const
{
    std::vector<bool> checked;
    for (int kind = 0; kind < kPhoneKindCount; ++kind)
        checked.push_back(!phoneNumber(*mAddressItem, kind).isEmpty());
    return checked;
}

void CDialogEditAddress::fillPhoneMenu(int row)
{
    QStringList titles;
    for (const Slot& kind : kPhoneKinds)
        titles << text(kind.labelKey);
    mPhonePopup[size_t(row)]->setEntries(titles, availablePhoneKinds());
}

void CDialogEditAddress::onPhoneNumberChanged(int row, int kind)
{
    if (row < 0 || row >= 5 || kind < 0 || kind >= kPhoneKindCount)
        return;
    // Nothing typed into any row is lost when a row changes its kind.
    storeAllPhoneAddresses();
    mSelection.phone[size_t(row)] = kind;
    loadPhoneAddress(row);
    mPhoneLabel[size_t(row)]->setText(text(kPhoneKinds[size_t(kind)].labelKey));
    mAddressChanged = true;
}

// ---- e-mail and messaging ------------------------------------------------------------------------------

void CDialogEditAddress::loadEmailAddress()
{
    mMailEdit->setText(emailAddress(*mAddressItem, mSelection.emailSlot));
}

void CDialogEditAddress::storeEMailAddress()
{
    storeEmailAddress(*mAddressItem, mSelection.emailSlot, mMailEdit->text());
}

std::vector<bool> CDialogEditAddress::availableEmailSlots() const
{
    std::vector<bool> checked;
    for (int slot = 0; slot < kEmailSlotCount; ++slot)
        checked.push_back(!emailAddress(*mAddressItem, slot).isEmpty());
    return checked;
}

void CDialogEditAddress::fillEmailMenu()
{
    QStringList titles;
    for (const Slot& slot : kEmailSlots)
        titles << text(slot.labelKey);
    mMailPopup->setEntries(titles, availableEmailSlots());
}

void CDialogEditAddress::onEmailChanged(int slot)
{
    if (slot < 0 || slot >= kEmailSlotCount)
        return;
    storeEMailAddress();
    mSelection.emailSlot = slot;
    loadEmailAddress();
    mMailLabel->setText(text(kEmailSlots[size_t(slot)].labelKey));
    mAddressChanged = true;
}

void CDialogEditAddress::loadIMAddress()
{
    const int position = imPosition(mSelection.imService);
    if (position < 0)
        return;
    QString value;
    getFieldString(mAddressItem.get(), value, QString::fromLatin1(kImServices[size_t(position)].field));
    mInstanMessangerEdit->setText(value);
    mInstanMessangerPopup->setCurrentIndex(position);
}

void CDialogEditAddress::storeIMAddress()
{
    const int position = imPosition(mSelection.imService);
    if (position >= 0)
        setFieldString(mAddressItem.get(), mInstanMessangerEdit->text(),
                       QString::fromLatin1(kImServices[size_t(position)].field));
}

void CDialogEditAddress::onIMChanged(int position)
{
    if (position < 0 || position >= kImServiceCount)
        return;
    storeIMAddress();
    mSelection.imService = kImServices[size_t(position)].number;
    loadIMAddress();
    mAddressChanged = true;
}

// ---- which kind every row shows ------------------------------------------------------------------------

void CDialogEditAddress::loadAddressSelection()
{
    mSelection.load(*mAddressItem);
    updateRowLabels();
}

void CDialogEditAddress::updateRowLabels()
{
    for (int row = 0; row < 5; ++row)
        mPhoneLabel[size_t(row)]->setText(text(kPhoneKinds[size_t(mSelection.phone[size_t(row)])].labelKey));
    const int slot = mSelection.emailSlot;
    mMailLabel->setText(slot >= 0 && slot < kEmailSlotCount ? text(kEmailSlots[size_t(slot)].labelKey) : QString());
}

void CDialogEditAddress::storeAddressSelection()
{
    mSelection.store(*mAddressItem);
}

// ---- names ---------------------------------------------------------------------------------------------

void CDialogEditAddress::setDisplayName()
{
    QString last, first, middle;
    mAddressItem->getLastName(last);
    mAddressItem->getFirstName(first);
    mAddressItem->getMiddleInitial(middle);
    const QString name = composeDisplayName(last, first, middle);
    mNameEdit->setText(name);
    mAddressItem->setDisplayName(name);
}

void CDialogEditAddress::onButtonFullName()
{
    CDialogFullName dialog(mAddressItem);
    const int result = dialog.runModal();
    mAddressChanged = true;
    if (result == DialogResult::OK)
        setDisplayName();
}

// ---- postal address ------------------------------------------------------------------------------------

void CDialogEditAddress::loadPostalAddress()
{
    const PostalKind& kind = postalKind(mSelection.postal);
    mStreetEdit->setPlainText(readSlot(*mAddressItem, kind.fields[0]));
    mPostalCodeEdit->setText(readSlot(*mAddressItem, kind.fields[1]));
    mCityEdit->setText(readSlot(*mAddressItem, kind.fields[2]));
    mCountryEdit->setText(readSlot(*mAddressItem, kind.fields[3]));
    mStateEdit->setText(readSlot(*mAddressItem, kind.fields[4]));
    mAddressTypButton->setCurrentIndex(mSelection.postal == 0 ? 0 : mSelection.postal == 1 ? 1 : 2);
}

void CDialogEditAddress::storePostalAddress()
{
    const PostalKind& kind = postalKind(mSelection.postal);
    writeSlot(*mAddressItem, kind.fields[0], mStreetEdit->toPlainText());
    writeSlot(*mAddressItem, kind.fields[1], mPostalCodeEdit->text());
    writeSlot(*mAddressItem, kind.fields[2], mCityEdit->text());
    writeSlot(*mAddressItem, kind.fields[3], mCountryEdit->text());
    writeSlot(*mAddressItem, kind.fields[4], mStateEdit->text());
}

void CDialogEditAddress::onButtonAddress(int kind)
{
    storePostalAddress();
    if (kind >= 0)
        mSelection.postal = kind;
    const bool loading = m_Loading;
    m_Loading = true;
    loadPostalAddress();
    m_Loading = loading;
    mAddressChanged = true;
}

// ---- notes ---------------------------------------------------------------------------------------------

void CDialogEditAddress::loadNotes()
{
    const std::shared_ptr<CApiFormattedText> notes = mAddressItem->copyFormattedNotes();
    QString html;
    QString plain;
    notes->getHtmlText(html);
    notes->getPlainText(plain);
    // Notes are shown as their words: the markup of a shared address book could hide text or make the
    // editor read local files as pictures.
    if (notes->textType() == 2 && plain.isEmpty() && !html.isEmpty())
        plain = PlainText::fromHtml(html);
    if (notes->textType() == 1 || notes->textType() == 2)
        mCommentEdit->setPlainText(plain);
    else
        mCommentEdit->clear();
    mNotesShown = mCommentEdit->toPlainText();
}

void CDialogEditAddress::saveNotes()
{
    const std::shared_ptr<CApiFormattedText> notes = mAddressItem->copyFormattedNotes();
    const QString plain = mCommentEdit->toPlainText();
    // Notes left as they were keep their formatting.
    if (plain == mNotesShown)
        return;
    // Cleared notes leave no empty HTML document behind.
    notes->setHtmlText(plain.isEmpty() ? QString() : mCommentEdit->toHtml());
    notes->setPlainText(plain);
}

// ---- picture -------------------------------------------------------------------------------------------

void CDialogEditAddress::loadPicture()
{
    showPicture(mPictureBytes.isEmpty() ? QImage() : QImage::fromData(mPictureBytes));
}

void CDialogEditAddress::showPicture(const QImage& image)
{
    mPicture = image;
    mImageView->setImage(image);
}

bool CDialogEditAddress::validatePictureCommand(const char* action) const
{
    const QByteArray a(action);
    if (a == "onNewPicture:")
        return mPicture.isNull();
    if (a == "onRemovePicture:" || a == "onCopyPicture:" || a == "onReplacePicture:" || a == "onSaveAsPicture:")
        return !mPicture.isNull();
    return true;
}

bool CDialogEditAddress::takePicture(const QString& path)
{
    const QFileInfo info(path);
    if (info.size() > kMaxPictureBytes) {
        PelquinMessageBox(window(), QStringLiteral("IDS_PICTURE_TOO_LARGE"), kRefusal);
        return false;
    }
    // Read no further than the limit: a file that grows meanwhile, or a device that reports no
    // size, cannot fill the memory.
    QFile file(path);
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
    mAddressItem->setPicture(path);
    showPicture(image);
    mAddressChanged = true;
    return true;
}

void CDialogEditAddress::onNewPicture()
{
    const FilePanel& panel = openPicturePanel() ? openPicturePanel() : FilePanel(defaultOpenPanel);
    const QString path = panel(window(), text("IDS_INSERT_GRAPHIC"), QDir::homePath());
    if (!path.isEmpty())
        takePicture(path);
}

void CDialogEditAddress::onReplacePicture()
{
    onNewPicture();
}

void CDialogEditAddress::onRemovePicture()
{
    mAddressItem->setPicture(QString());
    showPicture(QImage());
    mAddressChanged = true;
}

void CDialogEditAddress::onCopyPicture()
{
    if (mPicture.isNull())
        return;
    auto* data = new QMimeData;
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    if (QImageWriter(&buffer, "tiff").write(mPicture))
        data->setData(QStringLiteral("image/tiff"), tiff);
    data->setImageData(mPicture);
    QGuiApplication::clipboard()->setMimeData(data);
}

void CDialogEditAddress::onSaveAsPicture()
{
    if (mPicture.isNull())
        return;
    QString name;
    mAddressItem->getDisplayName(name);
    const QString proposed = plainFileName(name.isEmpty() ? text("IDS_UNNAMED") : name) + QStringLiteral(".png");
    const FilePanel& panel = savePicturePanel() ? savePicturePanel() : FilePanel(defaultSavePanel);
    const QString path = panel(window(), text("IDS_ATTACHMENT_SAVE"), proposed);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char* format = suffix == u"jpg" || suffix == u"jpeg" ? "jpg" : suffix == u"bmp" ? "bmp" : suffix == u"tiff" ? "tiff" : "png";
    if (!mPicture.save(path, format))
        PelquinMessageBox(window(), QStringLiteral("IDS_PICTURE_SAVE_FAILED"), kRefusal);
}
