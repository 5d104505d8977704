/*
 * Asks for a server, user name and password, and lets the user pick, delete or search for a
 * server. setServerEntries supplies the known entries before the dialog runs, onDisplay fills the
 * combo box and fields from them, and the getters read straight from the widgets. Display, list
 * choice and deletion all set the fields through fillFrom or clearFields. The combo box rows stand
 * for the entries in mServArray but are matched by server name, not by index. Typed values are not
 * written into an entry here.
 */
#include "Client/Dialogs/DialogLogin.h"

#include "Client/CustomControls/Button.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/Dialogs/Base/DialogFit.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/CustomControls/GroupBox.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogServerBroadcast.h"
#include "Client/ServerAddress.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using DialogKit::named;
using DialogKit::text;

// A label of the toolkit with the given title, named by its outlet.
QLabel* newLabel(QWidget* parent, const char* outlet, const QString& title)
{
    QLabel* made = DialogKit::label(parent, outlet, "");
    made->setText(title);
    return made;
}

const QString kLayout = QStringLiteral("DialogLoginView");
constexpr quint32 kAskYesNo = 76;  // Yes and No with the question icon
constexpr uint32_t kSearchCell = 68;
constexpr uint32_t kDeleteCell = 19;
constexpr int kSearchButtonTag = 5;

CButton* newPictureButton(QWidget* parent, const char* outlet, uint32_t sheet, uint32_t cell, const QString& tip)
{
    CButton* button = DialogKit::pictureButton(parent, outlet, sheet, cell);
    button->setToolTip(tip);
    return button;
}

CDialogBaseView* buildLoginView()
{
    auto* view = new CDialogBaseView;
    // A plain label: the hint wraps rather than being cut.
    auto* warning = named(new QLabel(text("IDS_USEWINDOWSLOGIN"), view), "mWarningLabel");
    warning->setWordWrap(true);

    auto* notice = named(new QLabel(view), "mNoticeLabel");
    notice->setWordWrap(true);
    // Plain text keeps a notice that contains angle brackets from being read as markup.
    notice->setTextFormat(Qt::PlainText);
    QFont bold = notice->font();
    bold.setBold(true);
    notice->setFont(bold);
    // Stays hidden until setNotice gets a text that is not empty.
    notice->hide();

    auto* serverBox = named(new CBox(view), "mQorvelSeverBox");
    serverBox->setTitle(text("IDC_STATIC_QORVEL_SERVER"));
    auto* serverGrid = new QGridLayout(serverBox);
    serverGrid->setContentsMargins(12, 18, 12, 10);
    serverGrid->addWidget(newLabel(serverBox, "m_LabelServer", text("IDC_STATIC_SERVER")), 0, 0);
    auto* server = named(new QComboBox(serverBox), "m_EditServer");
    server->setEditable(true);
    // Without this, pressing Enter on a typed name would add it as a row that has no entry in
    // mServArray.
    server->setInsertPolicy(QComboBox::NoInsert);
    server->setMinimumContentsLength(24);
    serverGrid->addWidget(server, 0, 1);
    serverGrid->addWidget(newPictureButton(serverBox, "mDeleteServer", kSheetToolbar, kDeleteCell,
                                           text("IDS_DELETE_SERVER")),
                          0, 2);
    CButton* search = newPictureButton(serverBox, "mServerBroadcast", kSheetSymbols, kSearchCell,
                                       text("IDS_SEARCH_SERVER"));
    search->setProperty("tag", kSearchButtonTag);
    serverGrid->addWidget(search, 0, 3);
    serverGrid->setColumnStretch(1, 1);

    auto* credentials = named(new CBox(view), "mCredentialsBox");
    credentials->setTitle(text("IDC_STATIC_CREDENTIALS"));
    auto* grid = new QGridLayout(credentials);
    grid->setContentsMargins(12, 18, 12, 10);
    grid->addWidget(newLabel(credentials, "m_LabelUser", text("IDC_STATIC_USERNAME")), 0, 0);
    grid->addWidget(named(new QLineEdit(credentials), "m_EditUser"), 0, 1);
    grid->addWidget(newLabel(credentials, "m_LabelPass", text("IDC_STATIC_PASSWORD")), 1, 0);
    auto* pass = named(new QLineEdit(credentials), "m_EditPass");
    pass->setEchoMode(QLineEdit::Password);
    grid->addWidget(pass, 1, 1);
    QCheckBox* save = CCustomControls::newCheckButtonWithFrame(QRect(), text("IDC_CHECK_PASSWORD")).release();
    // release() gives up the smart pointer's ownership, so the parent set here is what deletes the
    // check box later.
    save->setParent(credentials);
    grid->addWidget(named(save, "mCheckSavePass"), 2, 1);
    grid->setColumnStretch(1, 1);

    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addWidget(notice);
    column->addWidget(serverBox);
    column->addWidget(credentials);
    column->addWidget(warning);
    view->setMinimumWidth(440);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogLogin::loadLoginLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildLoginView);
    return loadLayout(kLayout);
}

// One function shared by all login dialogs. It is returned by reference so that it can be set;
// once set, onButtonServerClick calls it in place of the broadcast dialog.
CDialogLogin::ServerSearch& CDialogLogin::serverSearch()
{
    static ServerSearch search;
    return search;
}

CDialogLogin::CDialogLogin()
    : CDialogBase(loadLoginLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    CDialogBaseView* v = view();
    m_LabelServer = v->findChild<QLabel*>(QStringLiteral("m_LabelServer"));
    m_LabelUser = v->findChild<QLabel*>(QStringLiteral("m_LabelUser"));
    m_LabelPass = v->findChild<QLabel*>(QStringLiteral("m_LabelPass"));
    m_EditServer = v->findChild<QComboBox*>(QStringLiteral("m_EditServer"));
    m_EditUser = v->findChild<QLineEdit*>(QStringLiteral("m_EditUser"));
    m_EditPass = v->findChild<QLineEdit*>(QStringLiteral("m_EditPass"));
    mCheckSavePass = v->findChild<QCheckBox*>(QStringLiteral("mCheckSavePass"));
    mDeleteServer = v->findChild<QAbstractButton*>(QStringLiteral("mDeleteServer"));
    mWarningLabel = v->findChild<QLabel*>(QStringLiteral("mWarningLabel"));
    m_noticeLabel = v->findChild<QLabel*>(QStringLiteral("mNoticeLabel"));
    mCredentialsBox = v->findChild<CBox*>(QStringLiteral("mCredentialsBox"));
    mQorvelSeverBox = v->findChild<CBox*>(QStringLiteral("mQorvelSeverBox"));
    mServerBroadcast = v->findChild<QAbstractButton*>(QStringLiteral("mServerBroadcast"));

    window()->setTitle(QStringLiteral("Mit qorvel® Server verbinden"));
    // An editable combo box creates its own completer, so the pointer is valid only because the
    // layout made the box editable.
    m_EditServer->completer()->setCompletionMode(QCompleter::InlineCompletion);
    // activated is sent only for a choice by the user, so filling the list or setting its text
    // from code does not overwrite the other fields.
    connect(m_EditServer, &QComboBox::activated, this,
            [this](int index) { comboBoxSelectionDidChange(m_EditServer->itemText(index)); });
    connect(mDeleteServer, &QAbstractButton::clicked, this, &CDialogLogin::deleteSelectedServer);
    connect(mServerBroadcast, &QAbstractButton::clicked, this, &CDialogLogin::onButtonServerClick);
}

// Call this before the dialog is displayed, as onDisplay reads both members. Without a selected
// entry the fields start cleared.
void CDialogLogin::setServerEntries(const ServerEntryList& entries, std::shared_ptr<ServerEntry> selected)
{
    mServArray = entries;
    mServerEntry = std::move(selected);
}

int CDialogLogin::runModal()
{
    // A single saved profile of older versions is gone once profiles are kept in a list.
    for (const char* key : {"ServerName", "UserName", "UserPass"})
        WriteProfileString("Settings", key, QString());
    return CDialogBase::runModal();
}

bool CDialogLogin::onDisplay()
{
    m_EditServer->clear();
    // Inserting at the top reverses the order: entries A, B, C are listed as C, B, A. Null entries
    // get no row, which is another reason why row numbers cannot index mServArray. The fields are
    // set only after this loop because Qt makes the first item added to an empty combo box
    // current, which changes the edit text.
    for (const auto& entry : mServArray)
        if (entry)
            m_EditServer->insertItem(0, entry->getServer());
    if (mServerEntry)
        fillFrom(*mServerEntry);
    else
        clearFields();
    // Runs after fillFrom so that it overrides the focus chosen there. With a notice the password
    // is selected, and typing replaces it at once.
    if (!notice().isEmpty()) {
        m_EditPass->setFocus();
        m_EditPass->selectAll();
    }
    return CDialogBase::onDisplay();
}

void CDialogLogin::fillFrom(const ServerEntry& entry)
{
    setServerName(entry.getServer());
    setUserName(entry.getLogin());
    setPassword(entry.getPassword());
    setSavePassword(entry.getSafePassword());
    // With a saved password the focus is left alone. Otherwise it goes to the first thing still to
    // be typed: the password if the login is known, else the user name.
    if (entry.getSafePassword())
        return;
    if (!entry.getLogin().isEmpty())
        m_EditPass->setFocus();
    else
        m_EditUser->setFocus();
}

// Saving the password is switched on again here, so it is the default for a new server.
void CDialogLogin::clearFields()
{
    setServerName(QString());
    setUserName(QString());
    setPassword(QString());
    setSavePassword(true);
}

// Only the server text is checked, by whether it parses as an address; an empty user name or
// password does not make the input invalid.
bool CDialogLogin::isValidUserInput() const { return parseServerAddress(getServerName()).has_value(); }

// An empty text hides the label again. Set the notice before the dialog is displayed if it is to
// move the focus, since onDisplay checks it there.
void CDialogLogin::setNotice(const QString& text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->setHidden(text.isEmpty());
    // The notice's lines come on top of the fields: the window grows rather than squeeze them.
    DialogKit::growToFitView(*this);
}

QString CDialogLogin::notice() const { return m_noticeLabel->text(); }

QString CDialogLogin::getServerName() const { return m_EditServer->currentText(); }
QString CDialogLogin::getUserName() const { return m_EditUser->text(); }
QString CDialogLogin::getPassword() const { return m_EditPass->text(); }
bool CDialogLogin::getSafePassword() const { return mCheckSavePass->isChecked(); }
void CDialogLogin::setServerName(const QString& name) { m_EditServer->setEditText(name); }
void CDialogLogin::setUserName(const QString& name) { m_EditUser->setText(name); }
void CDialogLogin::setPassword(const QString& password) { m_EditPass->setText(password); }
void CDialogLogin::setSavePassword(bool on) { mCheckSavePass->setChecked(on); }

// Looks the entry up by its exact server name; if two entries share a name, the first in
// mServArray fills the fields.
void CDialogLogin::comboBoxSelectionDidChange(const QString& server)
{
    for (const auto& entry : mServArray) {
        if (entry && entry->getServer() == server) {
            fillFrom(*entry);
            return;
        }
    }
    clearFields();
}

// Goes by the text in the server field, typed or chosen, not by the selected row. An entry is
// deleted only if its server name matches that text exactly, including case.
void CDialogLogin::deleteSelectedServer()
{
    const QString shown = getServerName();
    auto found = mServArray.end();
    for (auto it = mServArray.begin(); it != mServArray.end(); ++it) {
        if (!*it)
            continue;
        qInfo("First %s and second %s", qUtf8Printable((*it)->getServer()), qUtf8Printable(shown));
        if ((*it)->getServer() == shown) {
            found = it;
            break;
        }
    }
    // No entry has this name, so there is nothing to delete; the question is only whether to clear
    // the fields, and the list stays as it is.
    if (found == mServArray.end()) {
        if (PelquinMessageBox(window(), QStringLiteral("DELETE_SERVER_MASK"), kAskYesNo) != DialogResult::No)
            clearFields();
        return;
    }
    if (PelquinMessageBox(window(), QStringLiteral("DELETE_SERVER_MESSAGE"), kAskYesNo) == DialogResult::No)
        return;
    // MatchFixedString alone ignores case; the second flag makes the search as strict as the
    // comparison that found the entry.
    const int item = m_EditServer->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (item >= 0)
        m_EditServer->removeItem(item);
    mServArray.erase(found);
    // Replaces the deleted entry's data in the fields. The first entry sits at the bottom of the
    // list: with A, B, C, deleting B fills in A, although C is the top row.
    if (!mServArray.empty() && mServArray.front())
        fillFrom(*mServArray.front());
    else
        clearFields();
}

void CDialogLogin::onButtonServerClick()
{
    // Stays empty if the search is cancelled or ends without a selected server, and the fields are
    // then left alone.
    std::optional<QString> chosen;
    if (serverSearch()) {
        chosen = serverSearch()();
    } else {
        CDialogServerBroadcast search(m_discovery);
        if (search.runModal() == DialogResult::OK)
            if (const std::optional<CServerBroadcastItem> server = search.selectedServer())
                chosen = server->serverName();
    }
    // Choosing the server already shown keeps the typed user name and password. Case is ignored,
    // so "SRV1" found while the field holds "srv1" changes nothing.
    if (!chosen || chosen->isEmpty() || chosen->compare(getServerName(), Qt::CaseInsensitive) == 0)
        return;
    // The old user name and password belonged to another server, so they are cleared; the check
    // box for saving the password keeps its state.
    setServerName(*chosen);
    setUserName(QString());
    setPassword(QString());
}
