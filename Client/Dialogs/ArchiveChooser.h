#pragma once
// The folder choice of the address windows: where an entry is saved without the right to save it
// where it lies, which folder the address book shows, and where entries are copied to. The main
// window's archive chooser takes this place when it comes (chooser()); until then a plain list of the
// user's address folders stands in.
#include "Client/Dialogs/Base/Dialog.h"
#include "Common/BoundedThread.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CApiAccount;
class QListWidget;

namespace ArchiveChooser {

// The chosen folder's server path; nothing after Cancel.
using Chooser = std::function<std::optional<QString>(QWidget* parent, const QString& startPath)>;
// The chooser in use; empty: the stand-in list.
Chooser& chooser();
std::optional<QString> choose(QWidget* parent, const std::shared_ptr<CApiAccount>& account, const QString& startPath);

}  // namespace ArchiveChooser

// The stand-in: the start folder, the personal, public and quick-dial address folders and the
// folders directly below them. OK needs a chosen folder.
class CDialogArchiveChooserStandIn : public CDialogBase
{
    Q_OBJECT
public:
    struct Folder
    {
        QString name;
        QString path;
    };
    CDialogArchiveChooserStandIn(std::vector<Folder> folders, const QString& startPath);
    // Opens empty and fills with the account's folders once a thread of its own has read them; a
    // dialog that goes first leaves the thread to end by itself and drops its answer.
    CDialogArchiveChooserStandIn(const std::shared_ptr<CApiAccount>& account, const QString& startPath);
    ~CDialogArchiveChooserStandIn() override;

    // The folders of the account (a server request; run it off the window's thread).
    static std::vector<Folder> addressFolders(CApiAccount& account, const QString& startPath);

    QListWidget* list() const { return m_List; }
    QString selectedPath() const;
    bool onButtonOk() override;

private:
    static CDialogBaseView* loadChooserLayout();
    void showFolders(std::vector<Folder> folders, const QString& startPath);

    QListWidget* m_List = nullptr;
    std::vector<Folder> m_Folders;
    CBoundedThread m_reader;
};
