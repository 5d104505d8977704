/*
 * Builds the fax menu from a table of text keys and action names and carries out the chosen
 * command. Each item keeps its action name as data, which is checked again whenever the menu opens
 * and is sent to this controller when the item is chosen. Print is then passed on to the focused
 * widget's print target, while the other three open the same chooser in different modes.
 */
#include "PelquinSendora/FaxMenuController.h"

#include "Client/Categories/ControlCustom.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/Dialogs/DialogSaveGraphic.h"

#include <QApplication>
#include <QMenu>

namespace {

const QString kPrint = QStringLiteral("print:");

struct Command
{
    const char* key;
    const char* action;
};
// An action name added here also needs a slot below and, unless it may be chosen at any time, a
// case in validateMenuItem.
constexpr Command kCommands[] = {
    {"IDM_FILE_PRINT", "print:"},
    {"IDS_CREATEGRAPHIC", "openSaveGraphicDialog:"},
    {"IDS_CREATEFORM", "openSaveFormDialog:"},
    {"IDS_CREATECOVERPAGE", "openSaveCoverpageDialog:"},
};

}  // namespace

FaxMenuController::FaxMenuController(CAccount& account, QWidget* sendDialogWindow, QObject* parent)
    : QObject(parent), m_Account(account), m_SendDialogWindow(sendDialogWindow)
{
}

QMenu* FaxMenuController::newMenu(const QString& title, QWidget* parent)
{
    auto* menu = new QMenu(title, parent);
    for (const Command& c : kCommands) {
        const QString action = QString::fromLatin1(c.action);
        // The action name is captured by value, because the loop variable is gone by the time the
        // item is chosen.
        QAction* item = MenuItemCustom::initWithResourceKey(
            menu, QString::fromLatin1(c.key), 0,
            [this, action](QAction* a) { ControlCustom::sendAction(action, this, a); }, this);
        item->setData(action);
        menu->addAction(item);
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* item : menu->actions())
            item->setEnabled(validateMenuItem(item->data().toString()));
    });
    return menu;
}

bool FaxMenuController::sendDialogIsKey() const
{
    // The null test matters: with no send dialog and no active window, both sides of the
    // comparison would be null and count as equal. The QPointer also turns null when the window is
    // destroyed.
    return m_SendDialogWindow && QApplication::activeWindow() == m_SendDialogWindow;
}

QObject* FaxMenuController::printTarget()
{
    QWidget* key = QApplication::activeWindow();
    QWidget* focus = key ? key->focusWidget() : nullptr;
    return focus ? ControlCustom::targetForAction(kPrint, nullptr, focus) : nullptr;
}

bool FaxMenuController::validateMenuItem(const QString& action) const
{
    // Print needs both another active window and a target in it; a window without a focus widget
    // has none.
    if (action == kPrint)
        return !sendDialogIsKey() && printTarget() != nullptr;
    if (action == u"openSaveGraphicDialog:" || action == u"openSaveFormDialog:" || action == u"openSaveCoverpageDialog:")
        return sendDialogIsKey();
    return true;
}

void FaxMenuController::print(QObject*)
{
    // Looked up anew, since the focus may have moved after the menu was validated; without a
    // target nothing happens.
    if (QObject* target = printTarget())
        ControlCustom::sendAction(kPrint, target, nullptr);
}

void FaxMenuController::openSaveGraphicDialog(QObject*)
{
    runSaveGraphicDialog(m_Account, CDialogSaveGraphic::Graphics);
}

void FaxMenuController::openSaveFormDialog(QObject*)
{
    runSaveGraphicDialog(m_Account, CDialogSaveGraphic::FaxForms);
}

void FaxMenuController::openSaveCoverpageDialog(QObject*)
{
    runSaveGraphicDialog(m_Account, CDialogSaveGraphic::CoverPages);
}
