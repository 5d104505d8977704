/*
 * Lets the user pick one of the server's broadcast lists, or none, and open the chosen list's text
 * file in an editor. The constructor shows the "none" row at once and has a session worker read
 * the rest, whose result fills the rows and the folder together. OK takes the file name of the
 * selected row, while the edit button joins that name to the folder, so it stays disabled until
 * the folder is known.
 */
#include "Client/Dialogs/DialogBroadcast.h"

#include "Client/Account.h"
#include "Client/Dialogs/BroadcastList.h"
#include "Client/Dialogs/DialogCommentTextFile.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/SessionWorker.h"

#include <QGridLayout>
#include <QPushButton>

using namespace DialogKit;

namespace {

CDialogBaseView* buildBroadcastView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 14, 16, 12);
    auto* list = named(CBaseTableView::create<CBroadcastList>(view), "mBroadcastList");
    // The extra 24 pixels keep the minimum width above that of the column itself.
    list->setMinimumSize(CBroadcastList::kColumnWidth + 24, 220);
    grid->addWidget(list, 0, 0, 1, 2);
    grid->addWidget(named(new QPushButton(view), "mEditButton"), 1, 1);
    grid->setColumnStretch(0, 1);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogBroadcast::loadBroadcastLayout()
{
    // Registers the builder the first time only; later dialogs reuse the registered layout.
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildBroadcastView);
    return loadLayout(kLayout);
}

CDialogBroadcast::CDialogBroadcast(CAccount& account)
    : CDialogBase(loadBroadcastLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_Account(account)
{
    mBroadcastList = view()->findChild<CBroadcastList*>(QStringLiteral("mBroadcastList"));
    mEditButton = view()->findChild<QPushButton*>(QStringLiteral("mEditButton"));
    window()->setTitle(text("IDD_DLG_BROADCAST"));

    const std::shared_ptr<CApiAccount> api = account.getApiAccount();
    const auto none = std::make_shared<CApiBroadcastList>(api, QString(), text("IDS_NONE"));
    mBroadcastList->addItems({QVariant::fromValue(none)});

    mEditButton->setText(text("IDC_BCAST_EDIT"));
    connect(mEditButton, &QPushButton::clicked, this, &CDialogBroadcast::onEditEntry);

    // The server's lists come below "none" when they are read; editing waits for their folder.
    mEditButton->setEnabled(false);
    // The dialog is the worker's parent, so the worker does not outlive it.
    auto* worker = new CSessionWorker(this);
    worker->setSession(&account);
    struct Lists
    {
        QString location;
        QList<QVariant> rows;
    };
    // The reading step captures nothing of the dialog and hands its result over in Lists; only the
    // second step touches widgets and members. Keep the two apart when adding data to read.
    worker->run<Lists>(
        0,
        [](CAccount& session) {
            Lists read;
            const std::shared_ptr<CApiAccount> api = session.getApiAccount();
            // Without an account the result stays empty, and the dialog goes on with the "none"
            // row alone.
            if (!api)
                return read;
            const CApiBroadcastLists lists(api);
            lists.getLocation(read.location);
            // Null entries are skipped. The unique pointer becomes a shared one because a QVariant
            // needs a value that can be copied.
            for (int32_t i = 0; i < lists.getCount(); ++i)
                if (std::unique_ptr<CApiBroadcastList> entry = lists.copyItemAtIndex(i))
                    read.rows.append(QVariant::fromValue(std::shared_ptr<CApiBroadcastList>(std::move(entry))));
            return read;
        },
        [this](Lists read) {
            mLocation = read.location;
            mBroadcastList->addItems(read.rows);
            mEditButton->setEnabled(true);
        });
}

bool CDialogBroadcast::onButtonOk()
{
    const CBaseTableView::IndexSet rows = mBroadcastList->selectedRowIndexes();
    // The row is read before the base class handles OK, and the result is stored only if the base
    // accepts. With no row selected, mSelectedFile keeps its earlier value.
    const std::shared_ptr<CApiBroadcastList> chosen = rows.empty() ? nullptr : mBroadcastList->entryAt(int(*rows.begin()));
    if (!CDialogBase::onButtonOk())
        return false;
    if (chosen)
        mSelectedFile = chosen->fileName();
    return true;
}

void CDialogBroadcast::onEditEntry()
{
    const CBaseTableView::IndexSet rows = mBroadcastList->selectedRowIndexes();
    const std::shared_ptr<CApiBroadcastList> entry = rows.empty() ? nullptr : mBroadcastList->entryAt(int(*rows.begin()));
    // A row without a file name has nothing to edit, so the click does nothing, just as with no
    // selection.
    if (!entry || entry->fileName().isEmpty())
        return;
    QString path = mLocation;
    // The separator is added only when missing: a folder "lists" and a folder "lists\" both lead
    // to "lists\a.txt" for the entry "a.txt".
    if (!path.endsWith(u'\\'))
        path += u'\\';
    CDialogCommentTextFile editor(m_Account);
    editor.setFileName(path + entry->fileName());
    editor.setReadOnly(false);
    editor.runModal();
}
