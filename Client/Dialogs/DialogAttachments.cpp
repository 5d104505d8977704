/*
 * Lets the user build and edit the list of files that go with a message, and runs the small dialog
 * for one attachment's name and comment. RunAttachmentsDialog fills the list view with the
 * caller's attachments, runs the dialog modally and on OK builds a new list from the rows, so the
 * rows are the only state between the two ends. Toolbar actions first resolve the selection and
 * then take the same handlers the list calls directly. Opening and copying both go through
 * privateCopy, which must deliver a file before anything is shown or put on the clipboard. The
 * hooks in desktop() stand in for panels and programs when they are set.
 */
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/Base/ModalLoop.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/AttachmentOpening.h"
#include "Client/ClientContentViews/AttachmentSaving.h"
#include "Client/ClientContentViews/StreamCopyThread.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

// Section and key under which the last used folder is kept. lastAttachmentDir reads and
// onAttachmentsAdd writes the same pair, so a change here makes the folder stored before
// unreachable.
const char* const kSettings = "Settings";
const char* const kLastAttachmentDir = "LastAttachmentDir";
const QString kOpenPanelTitle = QStringLiteral("qorvel® Client");

// Message-box flags: OK and Cancel with the warning icon; OK alone.
constexpr quint32 kOkCancelBox = 35;
constexpr quint32 kOkBox = 17;

// Identifiers the toolbar asks for by default, in this order. Each must also be known to the
// window's item table for kToolbarLabel, because itemForItemIdentifier looks them up there.
const QStringList kShownItems = {
    QStringLiteral("DLG_ATTACHMENTS_ADD_FILES"),  QStringLiteral("DLG_ATTACHMENTS_DELETE"),
    QStringLiteral("DLG_ATTACHMENTS_PROPERTIES"), QStringLiteral("DLG_ATTACHMENTS_ARROW_UP"),
    QStringLiteral("DLG_ATTACHMENTS_ARROW_DOWN"), QStringLiteral("DLG_ATTACHMENTS_FLASH"),
    QStringLiteral("DLG_ATTACHMENTS_COPY"),       QStringLiteral("DLG_ATTACHMENTS_NOTEPAD"),
    QStringLiteral("DLG_ATTACHMENTS_DISKETTE"),
};

// Opened attachments are copied here: a folder of this user only (0700), made once a run.
QString privateAttachmentFolder()
{
    // Being a function static, the folder is made at the first call and removed with its contents
    // when the program ends normally. Copies handed to other programs or the clipboard therefore
    // last no longer than this run.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qorvel-attachments-XXXXXX"));
    // An empty string says that the folder could not be made; privateCopy takes it as a failed
    // copy and starts no work.
    return folder.isValid() ? folder.path() : QString();
}

// The home folder is the default passed for the case that no folder has been stored yet.
QString lastAttachmentDir()
{
    QString folder;
    GetProfileString(kSettings, kLastAttachmentDir, QDir::homePath(), folder);
    return folder;
}

// A null attachment gives an empty name, so callers need no check of their own before showing it.
QString displayName(const std::shared_ptr<CApiAttachment>& attachment)
{
    QString name;
    if (attachment)
        attachment->getDisplayName(name);
    return name;
}

// Tells whether a program was started, not whether it could show the file. With editor set, VISUAL
// is tried before EDITOR, and a variable that is unset or whose program does not start passes the
// turn on; when both fail, the desktop's handler is used as if editor were false.
bool openWithDesktop(const QString& path, bool editor)
{
    if (editor) {
        // The user's own editor when one is named; the desktop's choice otherwise.
        for (const char* variable : {"VISUAL", "EDITOR"}) {
            const QString program = qEnvironmentVariable(variable);
            if (!program.isEmpty() && QProcess::startDetached(program, {path}))
                return true;
        }
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Local files dropped on the list become attachments.
class DropFilter : public QObject
{
public:
    // The parent owns the filter, while the dialog is only pointed to. The constructor below
    // passes the list as parent, so the filter goes away with the list it serves.
    DropFilter(CDialogAttachments* dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the event here, so the list does not handle a file drop a second
        // time. Drags without local files fall through to the base and keep the list's own drag
        // handling.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag-enter and drag-move events both derive from QDropEvent in Qt, so this one cast
            // serves both cases.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!paths(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = paths(drop->mimeData());
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                // The answer is not needed: when the user cancels at the limit, no row has been
                // added and the event is still used up.
                m_dialog->onAttachmentsDrop(files);
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Keeps only URLs that name a local file. A drag with one web link and two local files gives
    // two paths; one with the link alone gives an empty list and is left to the base class.
    static QStringList paths(const QMimeData* data)
    {
        QStringList files;
        if (data)
            for (const QUrl& url : data->urls())
                if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                    files << url.toLocalFile();
        return files;
    }

    CDialogAttachments* m_dialog;
};

// Builds the widgets under the object names that the properties constructor searches for. Renaming
// one here without changing the search leaves that pointer null.
CDialogBaseView* buildPropertiesView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 14, 16, 12);
    grid->addWidget(label(view, "mFileLabel", "IDC_PROPERTIES_FILE_NAME_TEX"), 0, 0);
    auto* name = named(new QLineEdit(view), "mFileEdit");
    name->setMinimumWidth(280);
    grid->addWidget(name, 0, 1);
    grid->addWidget(label(view, "mDescriptionLabel", "IDC_KOMMENTAR_STC"), 1, 0);
    grid->addWidget(named(new QLineEdit(view), "mDescriptionEdit"), 1, 1);
    grid->setColumnStretch(1, 1);
    view->adjustSize();
    return view;
}

// The list takes the whole view without margins. Its object name and class must match the
// findChild call in the CDialogAttachments constructor.
CDialogBaseView* buildAttachmentsView()
{
    auto* view = new CDialogBaseView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = named(CBaseTableView::create<CAttachmentListView>(view), "mAttachmentList");
    list->setMinimumSize(520, 240);
    layout->addWidget(list);
    view->adjustSize();
    return view;
}

}  // namespace

// ---- properties ------------------------------------------------------------------------------------

CDialogBaseView* CDialogAttachmentProperties::loadPropertiesLayout()
{
    // The builder is registered once per layout name; later dialogs find it there and only load.
    // The function is static because its result is an argument of the base constructor, which runs
    // before this object's members exist.
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildPropertiesView);
    return loadLayout(kLayout);
}

CDialogAttachmentProperties::CDialogAttachmentProperties()
    : CDialogBase(loadPropertiesLayout(),
                  Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // The fields belong to the view and are only borrowed here. The setters and getters use them
    // without a null check, so both edits must be found.
    mFileLabel = view()->findChild<QLabel*>(QStringLiteral("mFileLabel"));
    mDescriptionLabel = view()->findChild<QLabel*>(QStringLiteral("mDescriptionLabel"));
    mFileEdit = view()->findChild<QLineEdit*>(QStringLiteral("mFileEdit"));
    mDescriptionEdit = view()->findChild<QLineEdit*>(QStringLiteral("mDescriptionEdit"));
    window()->setTitle(text("IDD_EIGENSCHAFTEN_DLG"));
}

void CDialogAttachmentProperties::setDisplayName(const QString* name)
{
    mFileEdit->setText(name ? *name : QString());
}

void CDialogAttachmentProperties::setDescription(const QString* description)
{
    mDescriptionEdit->setText(description ? *description : QString());
}

QString CDialogAttachmentProperties::getDisplayName() const
{
    return mFileEdit->text();
}

QString CDialogAttachmentProperties::getDescription() const
{
    return mDescriptionEdit->text();
}

// The dialog works on copies of the two texts, and the attachment is touched only after OK. False
// covers both a null attachment and a cancelled dialog, so a caller refreshes its rows only on
// true.
bool EditAttachmentProperties(QWidget*, const std::shared_ptr<CApiAttachment>& attachment)
{
    if (!attachment)
        return false;
    CDialogAttachmentProperties dialog;
    // Kept past the dialog to tell a real rename from an untouched field. With "a.txt" shown and
    // "a.txt" returned, changeFileName is not called, while the comment is written in either case.
    const QString oldName = displayName(attachment);
    const QString oldDescription = attachment->strDescription();
    dialog.setDisplayName(&oldName);
    dialog.setDescription(&oldDescription);
    if (dialog.runModal() != DialogResult::OK)
        return false;
    attachment->setDescription(dialog.getDescription());
    const QString newName = dialog.getDisplayName();
    if (newName != oldName)
        attachment->changeFileName(newName);
    return true;
}

// ---- attachments dialog ----------------------------------------------------------------------------

CDialogAttachments::Desktop& CDialogAttachments::desktop()
{
    // One set of hooks serves the whole process. A hook set through the returned reference stays
    // in force for later dialogs, and for the static open and save functions, until it is cleared.
    static Desktop hooks;
    return hooks;
}

CDialogBaseView* CDialogAttachments::loadAttachmentsLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildAttachmentsView);
    return loadLayout(kLayout);
}

CDialogAttachments::CDialogAttachments(CAccount& account)
    : CDialogBase(loadAttachmentsLayout(),
                  Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {},
                        DialogWindowFlag::Closable | DialogWindowFlag::Resizable}),
      m_Account(account)
{
    // Found by name and class in the loaded view. The lines that follow use the pointer at once,
    // so the layout must contain the list.
    mAttachmentList = view()->findChild<CAttachmentListView*>(QStringLiteral("mAttachmentList"));
    window()->setTitle(text("IDD_ATTACHMENTS"));
    mAttachmentList->setDragEnabled(true);
    mAttachmentList->setMessageEditDelegate(this);
    mAttachmentList->setAcceptDrops(true);
    mAttachmentList->viewport()->setAcceptDrops(true);
    // Drop events of a scrolling item view arrive at its viewport, not at the outer widget, so the
    // filter has to sit there.
    mAttachmentList->viewport()->installEventFilter(new DropFilter(this, mAttachmentList));
    // The window must hold the items before the Copy item is looked up and before the toolbar is
    // made, since itemForItemIdentifier answers from the window's items.
    InitializeToolbarItemsFromTable(window(), kToolbarLabel, this);
    // The table gives Copy no operation of its own.
    if (auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(QStringLiteral("DLG_ATTACHMENTS_COPY"), false)))
        if (auto* button = qobject_cast<QAbstractButton*>(item->view()))
            connect(button, &QAbstractButton::clicked, this, [this] { onAttachmentsCopy(); });
    CToolbar* toolbar = NewDialogToolbar(kToolbarLabel, this);
    window()->setToolbar(toolbar);
    // The window grows by the toolbar's height so that the toolbar does not take its room from the
    // list.
    window()->resize(window()->width(), window()->height() + toolbar->sizeHint().height());
}

CDialogAttachments::~CDialogAttachments()
{
    // The view is passed to the base class, which is destroyed after this part of the object.
    // Clearing the delegate first keeps the list from calling into a dialog that is already partly
    // gone.
    if (mAttachmentList)
        mAttachmentList->setMessageEditDelegate(nullptr);
}

QStringList CDialogAttachments::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return kShownItems;
}

QStringList CDialogAttachments::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    // The allowed set is the default one plus the two kinds of space, so an item added to
    // kShownItems is allowed without a change here.
    return toolbarDefaultItemIdentifiers(toolbar) << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

QAction* CDialogAttachments::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

void CDialogAttachments::setAttachments(const std::shared_ptr<CApiAttachments>& attachments)
{
    // Entries that come back null are left out, so the view can have fewer rows than the given
    // list has entries. A null list still reaches the view as an empty set of rows and clears it.
    Attachments rows;
    if (attachments)
        for (int32_t i = 0; i < attachments->getCount(); ++i)
            if (CApiAttachmentPtr a = attachments->copyItemAtIndex(i))
                rows.push_back(a);
    mAttachmentList->setAttachments(rows, CAttachmentListView::FillAll);
}

std::shared_ptr<CApiAttachments> CDialogAttachments::copyAttachments() const
{
    // The new list starts with an empty weak pointer to an object and with the session's account.
    // It is built from the rows as they stand now, so order and deletions made in the dialog carry
    // over.
    auto list = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), m_Account.getApiAccount());
    Attachments rows;
    mAttachmentList->getAttachments(rows);
    list->addAttachmentsFromArray(rows);
    return list;
}

CDialogAttachments::Attachments CDialogAttachments::selectedAttachments() const
{
    Attachments chosen;
    mAttachmentList->getAttachments(chosen, mAttachmentList->selectedRowIndexes());
    // With null entries removed, an empty result means both "nothing selected" and "no attachment
    // behind the selected rows". The callers can then use front() after a single check.
    std::erase_if(chosen, [](const std::shared_ptr<CApiAttachment>& a) { return !a; });
    return chosen;
}

// ---- adding -----------------------------------------------------------------------------------------

void CDialogAttachments::onAttachmentsAdd()
{
    const QString start = lastAttachmentDir();
    QStringList chosen;
    // A set hook replaces the panel entirely. Either way, a cancelled choice ends as an empty list
    // and neither adds files nor changes the stored folder.
    if (desktop().openPaths) {
        chosen = desktop().openPaths(start);
    } else {
        QFileDialog panel(window(), kOpenPanelTitle, start);
        panel.setFileMode(QFileDialog::ExistingFiles);
        if (ModalLoop::runDialog(&panel))
            chosen = panel.selectedFiles();
    }
    chosen.removeAll(QString());
    if (chosen.isEmpty())
        return;
    // The folder of the first chosen file is remembered, but only when the user did not cancel at
    // the limit. Choosing /home/u/docs/a.pdf stores /home/u/docs.
    if (onAttachmentsDrop(chosen))
        WriteProfileString(kSettings, kLastAttachmentDir, QFileInfo(chosen.front()).absolutePath());
}

bool CDialogAttachments::onAttachmentsDrop(const QStringList& files)
{
    const int rows = int(mAttachmentList->count());
    qsizetype considered = files.size();
    if (files.size() + rows > kMaxAttachments - 1) {
        if (PelquinMessageBox(window(), QStringLiteral("IDS_TO_MANY_ATTACHMENTS"), kOkCancelBox) == DialogResult::Cancel)
            return false;
        // Cuts the files to the free places. With 250 rows and 10 files the total of 260 brings up
        // the question, and after OK the first 5 files are looked at; with 255 rows none are.
        considered = std::max(0, kMaxAttachments - rows);
    }
    auto made = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), m_Account.getApiAccount());
    // Several folders among the files give one message, naming the first; the files between them
    // are still added.
    bool folderTold = false;
    for (qsizetype i = 0; i < considered && i < files.size(); ++i) {
        const QString& path = files[i];
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir()) {
            if (!folderTold)
                PelquinMessageBox(window(), QStringLiteral("IDS_NO_FOLDER_ATTACHMENT"), kOkBox,
                                  QFileInfo(path).fileName(), MessageBoxLevel::Normal);
            folderTold = true;
            continue;
        }
        // The temporary list makes the attachment for the account, and the view gets only what was
        // really made: a null result adds no row.
        if (CApiAttachmentPtr attachment = made->newAddWithPath(path, QString()))
            mAttachmentList->addItem(attachment);
    }
    mAttachmentList->reloadData();
    return true;
}

// ---- opening ----------------------------------------------------------------------------------------

std::optional<QString> CDialogAttachments::privateCopy(QWidget* parent, const std::shared_ptr<CApiAttachment>& attachment)
{
    const QString folder = privateAttachmentFolder();
    const QString name = displayName(attachment);
    // The file name on disk goes through plainFileName, while messages to the user keep the
    // display name as it is.
    const QString fileName = AddressEditorTables::plainFileName(name);
    const QString path = folder + QLatin1Char('/') + fileName;
    // The copy owns what it uses: a copy that outlives the wait only writes into the private folder.
    // A file the user added is still a local file: it is copied here without the server.
    int32_t status = 0;
    attachment->getStatus(&status);
    QString source;
    attachment->getPath(source);
    // The local road needs all three: the lowest status bit clear, no server-source flag, and a
    // path that names an existing file. If one fails, copyOut fetches the content instead.
    const bool localSource = !(status & 1) && !(attachment->flagsDW() & ATTACH_DW_SERVER_SOURCE) && QFileInfo(source).isFile();
    const std::optional<bool> copied =
        folder.isEmpty() ? std::optional<bool>(false) : awaitWork<bool>(parent, [attachment, folder, fileName, path, source, localSource] {
            // QFile::copy refuses to overwrite, so a copy left from an earlier opening must go
            // first. Removing it also makes the existence check after copyOut prove that a new
            // file arrived.
            QFile::remove(path);
            if (localSource)
                return QFile::copy(source, path);
            return attachment->copyOut(folder, fileName) == 0 && QFileInfo::exists(path);
        });
    // Only a copy that arrived is opened: an older file of the same name is never shown instead.
    if (!copied.value_or(false)) {
        // An empty optional from the wait and a false result are treated alike. The message is
        // shown here, so callers must not report the failure again.
        PelquinMessageBox(parent, QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), kOkBox, name, MessageBoxLevel::Normal);
        return std::nullopt;
    }
    return path;
}

void CDialogAttachments::openAttachment(QWidget* parent, const std::shared_ptr<CApiAccount>& account,
                                        const std::shared_ptr<CApiAttachment>& attachment, bool editor)
{
    if (!attachment)
        return;
    // The copy comes before the question, because AttachmentOpening::ask is given the path of the
    // real file as well as the name.
    const std::optional<QString> path = privateCopy(parent, attachment);
    if (!path)
        return;
    // The editor road also falls back to the desktop's handler, so a file that can run is asked for on both.
    switch (AttachmentOpening::ask(parent, displayName(attachment), *path)) {
    case AttachmentOpening::Choice::Open:
        // The copy is left in place after opening, since the started program may still be reading
        // it.
        if (!(desktop().openFile ? desktop().openFile(*path, editor) : openWithDesktop(*path, editor)))
            PelquinMessageBox(parent, QStringLiteral("IDS_NO_PROGRAM_FOR_FILE"), 17, MessageBoxArgument(displayName(attachment)),
                              MessageBoxLevel::Normal);
        return;
    case AttachmentOpening::Choice::Save:
        // The private copy is not needed for saving: the save road is given the attachment itself,
        // so the copy is removed first.
        QFile::remove(*path);
        saveAttachments(parent, account, {attachment});
        return;
    case AttachmentOpening::Choice::Nothing:
        QFile::remove(*path);
        return;
    }
}

void CDialogAttachments::onAttachmentsOpen(const Attachments& attachments)
{
    // One attachment is opened even when several are handed in; the first one counts.
    if (!attachments.empty() && attachments.front())
        openCopy(attachments.front(), false);
}

bool CDialogAttachments::openSelected(bool editor)
{
    const Attachments chosen = selectedAttachments();
    if (chosen.empty())
        return false;
    openCopy(chosen.front(), editor);
    return true;
}

void CDialogAttachments::openCopy(const std::shared_ptr<CApiAttachment>& attachment, bool editor)
{
    openAttachment(window(), m_Account.getApiAccount(), attachment, editor);
}

bool CDialogAttachments::onAttachmentsCopy()
{
    const Attachments chosen = selectedAttachments();
    if (chosen.empty())
        return false;
    QList<QUrl> files;
    // Each attachment is copied on its own, and one that fails is left out after its message. With
    // three selected and one failing, two files reach the clipboard.
    for (const auto& attachment : chosen)
        if (const std::optional<QString> path = privateCopy(window(), attachment))
            files << QUrl::fromLocalFile(*path);
    // The answer stays true because a selection was there and the user has been told of each
    // failure. The clipboard keeps its old content.
    if (files.isEmpty())
        return true;
    auto* data = new QMimeData;
    data->setUrls(files);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool CDialogAttachments::onAttachmentsExecute()
{
    return openSelected(false);
}

bool CDialogAttachments::onAttachmentsOpenEditor()
{
    return openSelected(true);
}

// ---- deleting, properties, order --------------------------------------------------------------------

void CDialogAttachments::onAttachmentsDelete(const Attachments& attachments)
{
    if (attachments.empty())
        return;
    // The number of attachments is passed along for the question's text. Any answer other than OK
    // leaves the rows alone.
    const int answer = PelquinMessageBox(window(), QStringLiteral("IDS_ATTQUESTIONDELETE2"),
                                         QStringLiteral("IDS_ATTQUESTIONDELETE1"), long(attachments.size()));
    if (answer != DialogResult::OK)
        return;
    mAttachmentList->deleteAttachments(attachments);
    mAttachmentList->reloadData();
}

void CDialogAttachments::onAttachmentsProperties(const Attachments& attachments)
{
    if (attachments.empty() || !attachments.front())
        return;
    // The edit applies to the first attachment only. The list is refreshed after OK, as the shown
    // name and comment may have changed.
    if (EditAttachmentProperties(window(), attachments.front())) {
        mAttachmentList->updateAttachments(attachments);
        mAttachmentList->reloadData();
    }
}

bool CDialogAttachments::onAttachmentsDeleteFromToolbar()
{
    const Attachments chosen = selectedAttachments();
    if (chosen.empty())
        return false;
    onAttachmentsDelete(chosen);
    return true;
}

bool CDialogAttachments::onAttachmentsPropertiesFromToolbar()
{
    const Attachments chosen = selectedAttachments();
    if (chosen.empty())
        return false;
    onAttachmentsProperties(chosen);
    return true;
}

bool CDialogAttachments::onAttachmentsSaveFromToolbar()
{
    const Attachments chosen = selectedAttachments();
    if (chosen.empty())
        return false;
    onAttachmentsSave(chosen);
    return true;
}

bool CDialogAttachments::onAttachmentsMoveUp()
{
    // Works on row indexes instead of attachments, because order is a matter of the rows, and
    // passes the list's own answer on.
    return mAttachmentList->moveItemsUp(mAttachmentList->selectedRowIndexes(), true);
}

bool CDialogAttachments::onAttachmentsMoveDown()
{
    return mAttachmentList->moveItemsDown(mAttachmentList->selectedRowIndexes(), true);
}

// ---- saving -----------------------------------------------------------------------------------------

void CDialogAttachments::onAttachmentsSave(const Attachments& attachments)
{
    saveAttachments(window(), m_Account.getApiAccount(), attachments);
}

void CDialogAttachments::saveAttachments(QWidget* parent, const std::shared_ptr<CApiAccount>& account,
                                         const Attachments& attachments)
{
    // The save hook is read at the time of the call and may be unset; unlike the open hooks, that
    // case is left to AttachmentSaving.
    AttachmentSaving::save(parent, account, attachments, {desktop().savePath, {}});
}

std::optional<std::shared_ptr<CApiAttachments>> RunAttachmentsDialog(CAccount& account, QWidget*,
                                                                     const std::shared_ptr<CApiAttachments>& attachments)
{
    CDialogAttachments dialog(account);
    dialog.setAttachments(attachments);
    // Nothing stands for Cancel only. OK after deleting every row gives a list with no entries,
    // which the caller must be able to tell from a cancelled dialog.
    if (dialog.runModal() != DialogResult::OK)
        return std::nullopt;
    return dialog.copyAttachments();
}
