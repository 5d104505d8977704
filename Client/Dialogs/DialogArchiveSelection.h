#pragma once
// The modal choice of a server folder: an archive tree with the chooser's shortcuts, the chosen
// folder's visible path beside a picture, OK and Cancel. It can require the right to create entries
// in the chosen folder. OK needs a chosen folder.
#include "Client/Dialogs/Base/Dialog.h"

#include <QPointer>
#include <QString>

#include <memory>

class CAccount;
class CApiArchive;
class CArchiveTree;
class CImageView;
class CSessionWorker;
class QLabel;

class CDialogArchiveSelection : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr uint32_t kCreateRight = 0x08;

    explicit CDialogArchiveSelection(CAccount* session = nullptr);
    ~CDialogArchiveSelection() override;

    // The folder selected when the dialog opens; an empty path keeps the one set before.
    void setStartupArchive(const QString& path);
    void setShouldCheckCreate(bool on) { m_ShouldCheckCreate = on; }
    bool shouldCheckCreate() const { return m_ShouldCheckCreate; }
    const QString& getSelectedPath() const { return m_strSelectedArchive; }
    void getSelectedPath(QString& out) const { out = m_strSelectedArchive; }
    // Null while no folder is chosen (a server request otherwise).
    std::shared_ptr<CApiArchive> copySelectedArchive() const;

    CImageView* imageView() const { return m_ImageView; }
    QLabel* label() const { return m_Label; }
    CArchiveTree* archiveTree() const { return m_ArchiveTree; }

    bool onDisplay() override;
    bool onSubmit() override;

private:
    static CDialogBaseView* loadSelectionLayout();
    void outlineViewSelectionDidChange();

    CAccount* m_session;
    CSessionWorker* m_worker;
    QString m_grantedArchive;  // the folder whose create right the server granted
    bool m_checking = false;   // the right of the chosen folder is being asked for
    CImageView* m_ImageView = nullptr;
    QLabel* m_Label = nullptr;
    CArchiveTree* m_ArchiveTree = nullptr;  // in the view
    QString m_strStartupArchive;
    QString m_strSelectedArchive;
    bool m_ShouldCheckCreate = false;
    bool m_startupPending = false;
};

// Makes the dialog the folder choice of the address windows.
class CApplicationDelegate;
void InstallArchiveSelection(CApplicationDelegate& app);
