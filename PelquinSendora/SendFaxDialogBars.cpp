/*
 * Fits a toolbar and a menu bar to the dialog's window and answers the toolbar's queries about its
 * items. build() registers the item table with the window first, then makes the toolbar with this
 * object as its delegate, then adds the menu bar. The toolbar and menu steps both change the
 * window's size, starting from the height they find.
 */
#include "PelquinSendora/SendFaxDialogBars.h"

#include "Client/Categories/MenuCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "PelquinSendora/FaxMenuController.h"
#include "PelquinSendora/SendFaxDialog.h"

#include <QLayout>
#include <QMenuBar>

namespace {

const QStringList kToolbarItems = {QStringLiteral("DLG_SENDFAX_VIEW"), QStringLiteral("DLG_SENDFAX_COMBINE"),
                                   QStringLiteral("DLG_SENDFAX_COUNTRIES"), QStringLiteral("DLG_SENDFAX_DATE"),
                                   QStringLiteral("DLG_SENDFAX_ADDITIONS")};

}  // namespace

// Dialog and account are held by reference, so both must outlive this object.
SendFaxDialogBars::SendFaxDialogBars(SendFaxDialog& dialog, CAccount& account) : m_dialog(dialog), m_pAccount(account) {}

void SendFaxDialogBars::build()
{
    initializeToolbarItems();
    initializeToolbar();
    initializeMainMenu();
}

void SendFaxDialogBars::initializeToolbarItems()
{
    InitializeToolbarItemsFromTable(m_dialog.window(), SendFaxDialog::kToolbarLabel, &m_dialog);
}

void SendFaxDialogBars::initializeToolbar()
{
    CWindow* window = m_dialog.window();
    CToolbar* toolbar = NewDialogToolbar(SendFaxDialog::kToolbarLabel, this);
    window->setToolbar(toolbar);
    // With a window of 400 and a toolbar of 50 this fixes 450, and initializeMainMenu() adds its
    // bar on top of that; running either step twice would add the height twice.
    window->setFixedSize(window->width(), window->height() + toolbar->sizeHint().height());
}

void SendFaxDialogBars::initializeMainMenu()
{
    // The fax program's main menu: its one window's menu bar.
    CWindow* window = m_dialog.window();
    m_MainMenu = new QMenuBar(window);
    m_MainMenu->setObjectName(QStringLiteral("mainMenu"));
    m_FaxMenu = new FaxMenuController(m_pAccount, window, &m_dialog);
    m_MainMenu->addMenu(m_FaxMenu->newMenu(DialogKit::text("IDS_FAX"), m_MainMenu));
    window->layout()->setMenuBar(m_MainMenu);
    window->setFixedSize(window->width(), window->height() + m_MainMenu->sizeHint().height());
    // A main menu that is already registered is kept.
    if (!MenuCustom::mainMenu())
        MenuCustom::mainMenu() = m_MainMenu;
}

QStringList SendFaxDialogBars::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return kToolbarItems;
}

QStringList SendFaxDialogBars::toolbarAllowedItemIdentifiers(CToolbar*)
{
    return QStringList(kToolbarItems) << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

QAction* SendFaxDialogBars::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    // The cast gives null when the window's item is not a QAction.
    return qobject_cast<QAction*>(m_dialog.window()->toolbarItem(identifier, !willBeInserted));
}
