/*
 * Lays out the reply question in code, fills it from values the caller has set, and keeps the
 * user's two choices. The layout is registered once under a key, and the constructor then finds
 * its widgets by object name, so names in the builder and in the constructor must match. Setters
 * come first, then onDisplay copies their values into the widgets. OK copies the check boxes into
 * members, from which senderCommandLine later makes its line without touching a widget.
 */
#include "Client/Dialogs/DialogReplyAsk.h"

#include "Client/Account.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/PlainText.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/MailSend.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogReplyAsk");
constexpr uint32_t kReplyCell = 20;

CDialogBaseView* buildReplyView()
{
    auto* view = new CDialogBaseView;
    // A plain label: the question wraps rather than being cut.
    auto* quote = named(new QLabel(text("IDC_REPLY_ASK"), view), "mMainQuote");
    quote->setWordWrap(true);
    QLabel* title = label(view, "mMailTitle", nullptr);
    // The question takes the title's font before the title turns bold, so both share one face and
    // only the title stands out.
    quote->setFont(title->font());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(image(view, "mImageView", kSheetBitmap26, kReplyCell), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(quote);
    lines->addWidget(title);
    heading->addLayout(lines, 1);

    auto* addresses = new QGridLayout;
    addresses->setHorizontalSpacing(8);
    addresses->setVerticalSpacing(4);
    addresses->addWidget(label(view, "mFromLabel", "IDS_FROM_COLON"), 0, 0);
    addresses->addWidget(label(view, "mFromAddress", nullptr), 0, 1);
    addresses->addWidget(label(view, "mToLabel", "IDS_TO"), 1, 0);
    addresses->addWidget(label(view, "mToAddresses", nullptr), 1, 1);
    addresses->setColumnStretch(1, 1);

    // Made with the view as parent, this layout becomes the view's own, and the nested layouts
    // hang below it.
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addLayout(heading);
    column->addLayout(addresses);
    column->addWidget(checkBox(view, "mUseOwnSender", "IDC_CHK_REPLY_OWNADDRESS"));
    column->addWidget(checkBox(view, "mAttachmentCheckBox", "IDC_CHK_REPLY_ATTACHMENTS"));
    view->setMinimumWidth(420);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogReplyAsk::loadReplyLayout()
{
    // The builder is registered on the first use only; later dialogs load the layout by the same
    // key.
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildReplyView);
    return loadLayout(kLayout);
}

CDialogReplyAsk::CDialogReplyAsk(CAccount& account)
    : CDialogBase(loadReplyLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_account(account)
{
    const CDialogBaseView* v = view();
    mFromAddress = v->findChild<QLabel*>(QStringLiteral("mFromAddress"));
    mToAddresses = v->findChild<QLabel*>(QStringLiteral("mToAddresses"));
    mMailTitle = v->findChild<QLabel*>(QStringLiteral("mMailTitle"));
    mAttachmentCheckBox = v->findChild<QCheckBox*>(QStringLiteral("mAttachmentCheckBox"));
    mUseOwnSender = v->findChild<QCheckBox*>(QStringLiteral("mUseOwnSender"));
    // The clicked signal does not come from setChecked, so onDisplay can tick the box without
    // replacing the display name it has just set.
    connect(mUseOwnSender, &QCheckBox::clicked, this, &CDialogReplyAsk::onChkReplyOwnaddress);
}

bool CDialogReplyAsk::onDisplay()
{
    QString displayName;
    m_account.getUserDisplayName(displayName);
    mAttachmentCheckBox->setEnabled(!mHideAttButton);
    mAttachmentCheckBox->setChecked(mCheckAttButton);
    // A message that reached the user at the own address has no other sender to offer.
    mUseOwnSender->setEnabled(mStrFrom.compare(mStrUserAddress, Qt::CaseInsensitive) != 0);
    QString to;
    getContactsResolvedAsString(to);
    mToAddresses->setText(to);
    mToAddresses->setToolTip(PlainText::toolTip(to));
    mFromAddress->setText(displayName);
    mMailTitle->setText(mStrSubject);
    mUseOwnSender->setChecked(true);
    return CDialogBase::onDisplay();
}

void CDialogReplyAsk::getContactsResolvedAsString(QString& out) const
{
    if (!m_recipients)
        return;
    std::vector<CApiAddressElement> elements;
    m_recipients->getAddresses(elements);
    for (const CApiAddressElement& element : elements) {
        if (!element.address)
            continue;
        QString shown;
        element.address->getDisplayName(shown);
        if (shown.isEmpty())
            element.address->getEMail(shown);
        if (shown.isEmpty())
            continue;
        // The separator depends on the text so far, not on the position: "Sales", an entry with
        // neither name nor e-mail address, and "Support" give "Sales; Support".
        if (!out.isEmpty())
            out += QStringLiteral("; ");
        out += shown;
    }
}

void CDialogReplyAsk::onChkReplyOwnaddress()
{
    mFromAddress->setText(mUseOwnSender->isChecked() ? mStrUserAddress : mStrFrom);
}

bool CDialogReplyAsk::onButtonOk()
{
    // The answers are copied before the base class ends the dialog; Cancel does not pass here and
    // leaves them as they were.
    mCheckOwnAddress = mUseOwnSender->isChecked();
    mCheckDoresendAttach = mAttachmentCheckBox->isChecked();
    return CDialogBase::onButtonOk();
}

QString CDialogReplyAsk::senderCommandLine() const
{
    if (mCheckOwnAddress)
        return QString();
    QString address = oneLine(mStrFrom);
    // One pass would not do: "@@@@x" becomes "@@x" and then "x", while "@@@x" stops at "@x".
    while (address.startsWith(QStringLiteral("@@")))
        address.remove(0, 2);
    return QStringLiteral("@@FROM ") + address + QStringLiteral("\r\n");
}
