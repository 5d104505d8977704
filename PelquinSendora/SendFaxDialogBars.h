#pragma once
// The send-fax dialog's bars: its toolbar, whose items send their operations to the dialog, and the
// fax program's main menu bar in the dialog's window.
#include "Client/CustomControls/Toolbar.h"

#include <QStringList>

class CAccount;
class FaxMenuController;
class QMenuBar;
class SendFaxDialog;

class SendFaxDialogBars : public CToolbarDelegate
{
public:
    SendFaxDialogBars(SendFaxDialog& dialog, CAccount& account);

    // Puts the toolbar and the main menu bar into the dialog's window, which grows by their heights.
    void build();

    QMenuBar* mainMenu() const { return m_MainMenu; }
    FaxMenuController* faxMenuController() const { return m_FaxMenu; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

private:
    void initializeToolbarItems();
    void initializeToolbar();
    void initializeMainMenu();

    SendFaxDialog& m_dialog;
    CAccount& m_pAccount;
    QMenuBar* m_MainMenu = nullptr;
    FaxMenuController* m_FaxMenu = nullptr;
};
