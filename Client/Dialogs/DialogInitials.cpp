/*
 * Shows the user's initials in one field beside a button that picks a text module for them.
 * UserInitials holds the state: the constructor loads it, the chooser or a late callback may alter
 * it, and showInitials brings the field in line after each change. onButtonOk takes the typed text
 * back into it and stores it for the account.
 */
#include "Client/Dialogs/DialogInitials.h"

#include "Client/CustomControls/Button.h"
#include "Client/CustomControls/GroupBox.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogInitials");
constexpr uint32_t kTextModuleCell = 81;

CDialogBaseView* buildInitialsView()
{
    auto* view = new CDialogBaseView;
    QGridLayout* g = nullptr;
    CBox* frame = box(view, "mInititialsBox", "IDC_STATIC_INITIALS", &g);
    auto* initials = named(new QLineEdit(frame), "mInititials");
    initials->setMinimumWidth(220);
    g->addWidget(initials, 0, 0);
    g->addWidget(pictureButton(frame, "mTemplDialog", kSheetToolbar, kTextModuleCell), 0, 1);
    g->setColumnStretch(0, 1);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->addWidget(frame);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogInitials::loadInitialsLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildInitialsView);
    return loadLayout(kLayout);
}

CDialogInitials::CDialogInitials(CAccount& account)
    : CDialogBase(loadInitialsLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_account(account)
{
    mInititials = view()->findChild<QLineEdit*>(QStringLiteral("mInititials"));
    mTemplDialog = view()->findChild<QAbstractButton*>(QStringLiteral("mTemplDialog"));
    window()->setTitle(text("IDD_INIITIALS"));
    connect(mTemplDialog, &QAbstractButton::clicked, this, &CDialogInitials::openTextModules);
    // Looked up once: without a text module chooser at construction the button stays disabled.
    mTemplDialog->setEnabled(bool(textModuleChooser()));
    // The callback may bring a module's subject later; the path kept next lets moduleSubjectFound
    // tell whether the initials still refer to that module.
    m_initials = UserInitials::load(account, this, [this](const QString& subject) { moduleSubjectFound(subject); });
    m_loadedPath = m_initials.path;
    showInitials();
}

void CDialogInitials::moduleSubjectFound(const QString& subject)
{
    // The user may have chosen other initials meanwhile.
    if (m_initials.path != m_loadedPath)
        return;
    m_initials.text = subject;
    showInitials();
}

void CDialogInitials::showInitials()
{
    mInititials->setText(m_initials.text);
    mInititials->setReadOnly(m_initials.readOnly());
}

void CDialogInitials::openTextModules()
{
    // The chooser works directly on m_initials, so the field is refreshed only when it reports a
    // choice.
    if (chooseInitialsModule(m_initials, window()))
        showInitials();
}

bool CDialogInitials::onButtonOk()
{
    // The base class goes first, so nothing is stored if it refuses to close.
    if (!CDialogBase::onButtonOk())
        return false;
    // A read-only field only mirrors m_initials.text, so there is no typed text to take over.
    if (!m_initials.readOnly())
        m_initials.text = mInititials->text();
    m_initials.store(m_account);
    return true;
}
