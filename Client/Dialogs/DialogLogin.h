#pragma once
// The connect dialog: server, login name and password, with the saved server profiles in the server
// field's list. Deleting a profile changes only the dialog's own list; the caller stores serverArray()
// after OK.
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/ServerBroadcastSearch.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <functional>
#include <memory>
#include <optional>

class CBox;
class CButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDialogLogin : public CDialogBase
{
    Q_OBJECT
public:
    CDialogLogin();

    // The dialog keeps a copy of the list; `selected` (may be null) fills the fields when it opens.
    void setServerEntries(const ServerEntryList& entries, std::shared_ptr<ServerEntry> selected);
    const ServerEntryList& serverArray() const { return mServArray; }

    // Empties the legacy single-profile keys, then runs the dialog: 1 OK, 2 Cancel.
    int runModal() override;
    bool onDisplay() override;

    QString getServerName() const;
    QString getUserName() const;
    QString getPassword() const;
    bool getSafePassword() const;
    void setServerName(const QString& name);
    void setUserName(const QString& name);
    void setPassword(const QString& password);
    void setSavePassword(bool on);
    // The server field holds a name or address, optionally with ":port".
    bool isValidUserInput() const;
    // Why the dialog is shown again (a refused password, a server that is no address), shown above
    // the fields; empty: nothing. With a notice the password field takes the focus when it opens.
    void setNotice(const QString& text);
    QString notice() const;

    // The server search: the chosen server's name, or nothing after Cancel. Unset: the search dialog
    // runs with the discovery options.
    using ServerSearch = std::function<std::optional<QString>()>;
    static ServerSearch& serverSearch();
    void setDiscoveryOptions(const CServerBroadcastSearch::Options& options) { m_discovery = options; }

    void deleteSelectedServer();
    void onButtonServerClick();
    // The user chose a server in the field's list.
    void comboBoxSelectionDidChange(const QString& server);

    QComboBox* editServer() const { return m_EditServer; }
    QLineEdit* editUser() const { return m_EditUser; }
    QLineEdit* editPass() const { return m_EditPass; }
    QCheckBox* checkSavePass() const { return mCheckSavePass; }
    QAbstractButton* deleteServer() const { return mDeleteServer; }
    QAbstractButton* serverBroadcast() const { return mServerBroadcast; }

private:
    static CDialogBaseView* loadLoginLayout();
    void fillFrom(const ServerEntry& entry);
    void clearFields();

    QLabel* m_LabelServer = nullptr;
    QLabel* m_LabelUser = nullptr;
    QLabel* m_LabelPass = nullptr;
    QComboBox* m_EditServer = nullptr;
    QLineEdit* m_EditUser = nullptr;
    QLineEdit* m_EditPass = nullptr;
    QCheckBox* mCheckSavePass = nullptr;
    QAbstractButton* mDeleteServer = nullptr;
    QLabel* mWarningLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    CBox* mCredentialsBox = nullptr;
    CBox* mQorvelSeverBox = nullptr;
    QAbstractButton* mServerBroadcast = nullptr;
    ServerEntryList mServArray;
    std::shared_ptr<ServerEntry> mServerEntry;
    CServerBroadcastSearch::Options m_discovery;
};
