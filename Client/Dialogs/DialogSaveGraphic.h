#pragma once
// The cover page, form and graphic chooser of the fax program: the picture files ("*.pcx") in the
// server's folder of one kind, the folder as head line, and the chosen file name in an edit field
// under the list. Its buttons (OK, Cancel and "Senden") only close it; nothing is stored and the
// callers read no result. Made without a kind it shows an empty list.
#include "Client/Dialogs/Base/Dialog.h"

#include <QStringList>

#include <cstdint>

class CAccount;
class CApiHandle;
class CGraphicsList;
class CImageView;
class QLabel;
class QLineEdit;

class CDialogSaveGraphic : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogSaveGraphic");
    static inline const QString kNoFile = QStringLiteral("*.pcx");

    enum Kind : int32_t { CoverPages = 0, FaxForms = 1, Graphics = 2 };
    // The server's system folder of each kind.
    static constexpr uint32_t kCoverPageFolder = 12;
    static constexpr uint32_t kFormFolder = 8;
    static constexpr uint32_t kGraphicFolder = 7;

    // Without a kind: empty list, "*.pcx" in the edit field.
    explicit CDialogSaveGraphic(CAccount& account);
    // For kinds 0 to 2 the window title names the kind and the list holds its files; any other kind
    // leaves both as they are.
    CDialogSaveGraphic(CAccount& account, int32_t kind);

    bool onDisplay() override;
    // A click on a row: its file name becomes the chosen one and the edit field's text.
    void onSelectionChanged();

    // The head line of a folder: from the product word "QORVEL" (in any case) on, in capitals; the
    // whole path when it has no product word.
    static QString headLine(const QString& path);

    int32_t type() const { return mType; }
    const QString& location() const { return mLocation; }
    const QString& selectedFile() const { return mSelectedFile; }
    CGraphicsList* graphicList() const { return mGraphicsList; }
    CImageView* imageView() const { return mImageView; }
    QLabel* topLabel() const { return mTopLabel; }
    QLineEdit* saveGraphicEdit() const { return mSaveGraphicEdit; }

private:
    static CDialogBaseView* loadSaveGraphicLayout();
    void fill(uint32_t sysPath);
    void setHeadLine(const QString& path);
    // The names of the folder's picture files, in the server's order (a worker's call).
    static QStringList scanFiles(CApiHandle* handle, const QString& path);

    CAccount& m_Account;
    int32_t mType = -1;
    CGraphicsList* mGraphicsList = nullptr;
    CImageView* mImageView = nullptr;
    QLabel* mTopLabel = nullptr;
    QLineEdit* mSaveGraphicEdit = nullptr;
    QString mLocation;
    QString mSelectedFile = kNoFile;
};

// Runs the chooser modally: for a kind of 0 to 2, or without a kind for -1.
int runSaveGraphicDialog(CAccount& account, int32_t kind);
