// The address editor's information page.
#include "Client/Dialogs/AddressInfoPage.h"

#include "Client/ApplicationCommands.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/ClientEditorViews/ContactCard.h"
#include "Client/Dialogs/AddressCard.h"
#include "Client/Dialogs/AddressEditState.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QCheckBox>
#include <QLayout>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Shows a summary of the entry, in a card view when a factory supplies one and otherwise as HTML
// in the text browser. The constructor picks the view once and load() fills it. Links from both
// views end in onSummaryLink(), which also uses the auto-close box kept in the profile.
constexpr const char* kEditorSettings = "MessageEditor\\Settings";
constexpr const char* kAutoCloseKey = "AddrAutoClose";

}  // namespace

CAddressInfoPage::CAddressInfoPage(AddressEditState& state, CDialogBase& dialog) : QObject(&dialog), mState(state)
{
    mWebSummary = dialog.view()->findChild<QTextBrowser*>(QStringLiteral("mWebSummary"));
    mCheckCloseButton = dialog.view()->findChild<QCheckBox*>(QStringLiteral("mCheckCloseButton"));
    // With nothing stored the default of 1 leaves the box ticked.
    mCheckCloseButton->setChecked(GetProfileInt32(kEditorSettings, kAutoCloseKey, 1) != 0);
    // clicked is not sent by setChecked(), so restoring the box does not write the profile.
    connect(mCheckCloseButton, &QCheckBox::clicked, this, &CAddressInfoPage::onCheckClose);
    connect(mWebSummary, &QTextBrowser::anchorClicked, this, &CAddressInfoPage::onSummaryLink);
    if (const auto& factory = ContactCard::viewFactory(); factory && mWebSummary->parentWidget()) {
        mCardView = factory(mWebSummary->parentWidget());
        // A factory may return no view; the text browser then stays in use.
        if (mCardView) {
            if (QLayout* layout = mWebSummary->parentWidget()->layout())
                layout->replaceWidget(mWebSummary, mCardView->widget());
            // replaceWidget() takes the browser out of the layout but does not delete it, so it
            // has to be hidden.
            mWebSummary->hide();
            mCardView->setLinkHandler([this](const QUrl& url) { onSummaryLink(url); });
        }
    }
}

void CAddressInfoPage::load()
{
    if (mCardView)
        mCardView->loadAddress(mState.item.get());
    else
        mWebSummary->setHtml(AddressCard::html(*mState.item));
}

void CAddressInfoPage::onCheckClose(bool on)
{
    WriteProfileInt32(kEditorSettings, kAutoCloseKey, on ? 1 : 0);
}

void CAddressInfoPage::onSummaryLink(const QUrl& url)
{
    const AddressCard::LinkAction action = AddressCard::linkAction(url, mCheckCloseButton->isChecked());
    // The opener is called only for a desktop link, and the user is told only when it returns
    // false.
    if (action.desktop && !CApplicationCommands::webSiteOpener()(url))
        CApplicationCommands::tellNoBrowser(nullptr, url.toString());
    // The handler runs only if the link can be parsed and a handler is set.
    if (action.program)
        if (const std::optional<LinkAction> link = ParseLink(url.toString(QUrl::FullyEncoded)); link && ProgramLinkHandler())
            ProgramLinkHandler()(*link);
    // Sent last, so the link has been handled before anyone reacts by closing the editor.
    if (action.close)
        Q_EMIT closeWanted();
}
