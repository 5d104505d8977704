#pragma once
// The fax program's own menu commands: print, and the graphic, form and cover page chooser. Print goes
// to the input focus of the active window when that can print, and is off while the send dialog is
// the active window; the choosers are on only while it is.
#include <QObject>
#include <QPointer>

class CAccount;
class QMenu;
class QWidget;

class FaxMenuController : public QObject
{
    Q_OBJECT
public:
    // The send dialog's window decides what is enabled (null: no send dialog).
    FaxMenuController(CAccount& account, QWidget* sendDialogWindow, QObject* parent = nullptr);

    // The fax menu with the four commands, their states brought up to date each time it opens.
    QMenu* newMenu(const QString& title, QWidget* parent);
    // Whether the command ("print:", "openSaveGraphicDialog:", ...) may be chosen now.
    bool validateMenuItem(const QString& action) const;
    bool worksWhenModal() const { return true; }

    // The object that would print for the active window: its input focus or one of its ancestors with
    // a print operation; null when there is none.
    static QObject* printTarget();

public Q_SLOTS:
    void print(QObject* sender);
    void openSaveGraphicDialog(QObject* sender);
    void openSaveFormDialog(QObject* sender);
    void openSaveCoverpageDialog(QObject* sender);

private:
    bool sendDialogIsKey() const;

    CAccount& m_Account;
    QPointer<QWidget> m_SendDialogWindow;
};
