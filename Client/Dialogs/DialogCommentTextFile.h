#pragma once
// A server text file (a broadcast list) shown in the comment dialog: loaded on a worker when the dialog shows,
// editable only when the dialog is not read-only and the user may write the file, written back in the
// server's DOS code page on OK, with the line ends the file had. A file that cannot be read is shown
// read-only, so that OK can never overwrite it with an empty text; a failed write keeps the dialog open
// and says so.
#include "Client/Dialogs/DialogComment.h"

class CAccount;
class CSessionWorker;

class CDialogCommentTextFile : public CDialogComment
{
    Q_OBJECT
public:
    // Bytes read at a time, and the largest file shown.
    static constexpr uint32_t kBlockSize = 8192;
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
    // The write right in the answer of the rights query.
    static constexpr uint32_t kRightsMask = 0x2000000;
    static constexpr uint32_t kWriteRight = 0x2;

    explicit CDialogCommentTextFile(CAccount& account);

    void setFileName(const QString& path) { mStrFileName = path; }
    const QString& fileName() const { return mStrFileName; }
    bool readOnly() const { return mReadOnly; }
    void setReadOnly(bool readOnly) { mReadOnly = readOnly; }

    bool onDisplay() override;
    bool onButtonOk() override;

private:
    void writeEnded(bool written);

    CAccount& m_Account;
    CSessionWorker* m_worker;
    bool m_loaded = false;  // the file's text has come
    QString mStrFileName;
    bool mReadOnly = true;
    bool m_CrLf = true;  // the file's lines end with CR LF
};
