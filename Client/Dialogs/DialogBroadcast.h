#pragma once
// The broadcast dialog: the user picks one of the server's broadcast lists ("*.rnd" files), or none,
// and may edit the chosen list's file. OK answers the chosen file name (empty for none); without a
// choice, the file given before stays the answer.
#include "Client/Dialogs/Base/Dialog.h"

class CAccount;
class CBroadcastList;
class QPushButton;

class CDialogBroadcast : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogBroadcast");

    // Lists the "IDS_NONE" row and the server's lists; no row is selected.
    explicit CDialogBroadcast(CAccount& account);

    void setBcastFile(const QString& fileName) { mSelectedFile = fileName; }
    const QString& bcastFile() const { return mSelectedFile; }

    bool onButtonOk() override;
    // Edits the selected list's file in the text-file dialog; nothing for the "IDS_NONE" row.
    void onEditEntry();

    CBroadcastList* broadcastList() const { return mBroadcastList; }
    QPushButton* editButton() const { return mEditButton; }

private:
    static CDialogBaseView* loadBroadcastLayout();

    CAccount& m_Account;
    CBroadcastList* mBroadcastList = nullptr;
    QPushButton* mEditButton = nullptr;
    QString mSelectedFile;
    QString mLocation;  // the folder of the lists
};
