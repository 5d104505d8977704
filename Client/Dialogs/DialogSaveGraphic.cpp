/*
 * Lists the picture files of one server folder and copies the clicked name into an edit field. The
 * constructor with a kind builds on the one without, then looks up title and folder number in a
 * table and starts fill. A session worker asks the server for the path and scans it; its second
 * function puts path and names into the widgets. OK and Yes are disabled from the start of that
 * request until its answer has been shown.
 */
#include "Client/Dialogs/DialogSaveGraphic.h"

#include "Client/Account.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/SessionWorker.h"
#include "Client/Dialogs/GraphicsList.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogKit;

namespace {

constexpr uint32_t kPictureCell = 8;
// Files looked at in one search: a server that never ends its listing cannot hold the dialog.
constexpr int kMaxFiles = 10000;
const QString kProductWord = QStringLiteral("QORVEL");

struct KindInfo
{
    const char* titleKey;
    uint32_t sysPath;
};
// Indexed directly by Kind, so the rows must stay in the order of the enum: kind 1 takes the
// second row, the form title with folder 8.
constexpr KindInfo kKinds[] = {
    {"IDS_CREATECOVERPAGE", CDialogSaveGraphic::kCoverPageFolder},
    {"IDS_CREATEFORM", CDialogSaveGraphic::kFormFolder},
    {"IDS_CREATEGRAPHIC", CDialogSaveGraphic::kGraphicFolder},
};

CDialogBaseView* buildSaveGraphicView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 14, 16, 12);
    grid->setHorizontalSpacing(12);
    auto* picture = image(view, "mImageView", kSheetBitmap26, kPictureCell);
    grid->addWidget(picture, 0, 0, Qt::AlignTop);
    auto* top = named(new QLabel(view), "mTopLabel");
    // The path is shown character by character; automatic detection could take some of it for
    // markup.
    top->setTextFormat(Qt::PlainText);
    top->setWordWrap(true);
    top->setMinimumWidth(CGraphicsList::kColumnWidth);
    grid->addWidget(top, 0, 1);
    auto* list = named(CBaseTableView::create<CGraphicsList>(view), "mGraphicsList");
    list->setMinimumSize(CGraphicsList::kColumnWidth + 24, 220);
    grid->addWidget(list, 1, 1);
    grid->addWidget(named(new QLineEdit(view), "mSaveGraphicEdit"), 2, 1);
    // Extra room goes to the column and row of the list; the picture keeps its size.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogSaveGraphic::loadSaveGraphicLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildSaveGraphicView);
    return loadLayout(kLayout);
}

CDialogSaveGraphic::CDialogSaveGraphic(CAccount& account)
    : CDialogBase(loadSaveGraphicLayout(),
                  Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel | DialogFlag::Yes,
                        {{DialogFlag::Yes, QStringLiteral("Senden")}}, DialogWindowFlag::Closable}),
      m_Account(account)
{
    mGraphicsList = view()->findChild<CGraphicsList*>(QStringLiteral("mGraphicsList"));
    mImageView = view()->findChild<CImageView*>(QStringLiteral("mImageView"));
    mTopLabel = view()->findChild<QLabel*>(QStringLiteral("mTopLabel"));
    mSaveGraphicEdit = view()->findChild<QLineEdit*>(QStringLiteral("mSaveGraphicEdit"));
    // Nothing is selected yet, so the field shows the member's initial "*.pcx".
    mSaveGraphicEdit->setText(mSelectedFile);
    // The clicked index is dropped, because onSelectionChanged asks the list for its selected
    // rows.
    connect(mGraphicsList, &QAbstractItemView::clicked, this, [this] { onSelectionChanged(); });
}

CDialogSaveGraphic::CDialogSaveGraphic(CAccount& account, int32_t kind) : CDialogSaveGraphic(account)
{
    // Stored before the range check, so type() also gives back a kind that has no folder.
    mType = kind;
    if (kind < CoverPages || kind > Graphics)
        return;
    window()->setTitle(text(kKinds[kind].titleKey));
    fill(kKinds[kind].sysPath);
}

void CDialogSaveGraphic::fill(uint32_t sysPath)
{
    // The answer names the folder: until it has come, nothing can be chosen from it.
    const auto answerButtons = [this](bool enabled) {
        // Cancel is left out on purpose of the wait: the user can still leave while the server is
        // answering.
        for (const quint32 flag : {DialogFlag::OK, DialogFlag::Yes})
            if (QAbstractButton* button = getButton(flag))
                button->setEnabled(enabled);
    };
    answerButtons(false);
    auto* worker = new CSessionWorker(this);
    worker->setSession(&m_Account);
    using Folder = std::pair<QString, QStringList>;
    // The first function takes only the folder number and the session and touches no widget; the
    // second one alone changes the dialog.
    worker->run<Folder>(
        0,
        [sysPath](CAccount& session) {
            Folder read;
            // Keeps the handle alive for both server calls. Without a handle the pair stays empty,
            // and the dialog shows an empty head line and list.
            const CApiHandlePtr retained = session.getApiHandle();
            if (CApiHandle* handle = retained.get()) {
                SLGetSysPath(handle, sysPath, read.first);
                read.second = scanFiles(handle, read.first);
            }
            return read;
        },
        [this, answerButtons](Folder read) {
            mLocation = read.first;
            setHeadLine(mLocation);
            mGraphicsList->removeAllItems();
            QList<QVariant> rows;
            for (const QString& f : read.second)
                rows.append(f);
            mGraphicsList->addItems(rows);
            answerButtons(true);
        });
}

QStringList CDialogSaveGraphic::scanFiles(CApiHandle* handle, const QString& path)
{
    QStringList files;
    if (path.isEmpty())
        return files;
    tag_SLFindFileStruct entry;
    // The pattern is added without a separator, so the path must end with one. The first call
    // already fills the entry, hence the do loop below.
    const SLFILE search = SLFindFirstFile(handle, path + kNoFile, &entry, 0);
    if (!search)
        return files;
    int seen = 0;
    do
        files += entry.name();
    while (++seen < kMaxFiles && SLFindNextFile(search, &entry, 0) > 0);
    // Reached both at the end of the listing and at the limit: after the name numbered 10000, seen
    // equals kMaxFiles and no further entry is requested.
    SLFindClose(search);
    return files;
}

QString CDialogSaveGraphic::headLine(const QString& path)
{
    // "D:\Qorvel\Cover\" gives "QORVEL\COVER\"; a path without the word comes back unchanged, with
    // its case kept.
    const qsizetype at = path.indexOf(kProductWord, 0, Qt::CaseInsensitive);
    return at < 0 ? path : path.mid(at).toUpper();
}

void CDialogSaveGraphic::setHeadLine(const QString& path)
{
    mTopLabel->setText(headLine(path));
}

void CDialogSaveGraphic::onSelectionChanged()
{
    const CBaseTableView::IndexSet rows = mGraphicsList->selectedRowIndexes();
    // With no row selected, the last chosen name and the edit text stay.
    if (rows.empty())
        return;
    mSelectedFile = mGraphicsList->fileNameAt(int(*rows.begin()));
    mSaveGraphicEdit->setText(mSelectedFile);
}

bool CDialogSaveGraphic::onDisplay()
{
    fitButtonKeepingRightEdge(getButton(DialogFlag::Yes));
    return CDialogBase::onDisplay();
}

int runSaveGraphicDialog(CAccount& account, int32_t kind)
{
    // Any negative kind means none; one above 2 goes to the other constructor, which then skips
    // title and files.
    if (kind < 0) {
        CDialogSaveGraphic dialog(account);
        return dialog.runModal();
    }
    CDialogSaveGraphic dialog(account, kind);
    return dialog.runModal();
}
