/*
 * Shows a table of countries and their codes that fills itself in the background. The constructor
 * loads the layout, finds the table by its object name and starts a worker that reads the codes
 * from the session's account; the answer is added to the table when it comes. runCountryDialog()
 * wraps this in one modal call.
 */
#include "Client/Dialogs/DialogCountries.h"

#include "Client/Account.h"
#include "Client/Dialogs/CountryList.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/SessionWorker.h"

#include <QVBoxLayout>

using namespace DialogKit;

namespace {

CDialogBaseView* buildCountryView()
{
    auto* view = new CDialogBaseView;
    auto* list = named(CBaseTableView::create<CCountryList>(view), "mCodeList");
    list->setMinimumSize(CCountryList::kNameColumnWidth + CCountryList::kCodeColumnWidth + 24, 300);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->addWidget(list);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogCountries::loadCountryLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildCountryView);
    return loadLayout(kLayout);
}

CDialogCountries::CDialogCountries(CAccount& account)
    : CDialogBase(loadCountryLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // Must match the name given in buildCountryView(), or the list stays null and nothing is ever
    // added.
    mCodeList = view()->findChild<CCountryList*>(QStringLiteral("mCodeList"));
    window()->setTitle(text("IDM_DLGSEND_COUNTRIES"));
    // The list fills when the server's answer comes; the dialog is usable meanwhile.
    auto* worker = new CSessionWorker(this);
    worker->setSession(&account);
    using Countries = std::vector<std::shared_ptr<CApiCountryCode>>;
    worker->run<Countries>(
        0,
        [](CAccount& session) {
            const std::shared_ptr<CApiAccount> api = session.getApiAccount();
            // Without an API account the answer is an empty vector, so the list simply stays
            // empty.
            return api ? CApiCountryCodes(api).countryCodes() : Countries();
        },
        [list = QPointer<CCountryList>(mCodeList)](Countries countries) {
            // The guarded pointer turns null when the list is destroyed, so a late answer is
            // dropped.
            if (list)
                list->addCountries(countries);
        });
}

int runCountryDialog(CAccount& account)
{
    CDialogCountries dialog(account);
    return dialog.runModal();
}
