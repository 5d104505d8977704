#include "Client/Dialogs/DialogCommentTextFile.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/CallConnection.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

#include <optional>

using namespace DialogKit;

namespace {

// The file's bytes up to its first zero byte; nothing when it cannot be opened or read, or is larger
// than the dialog shows.
std::optional<QByteArray> readServerFile(const std::shared_ptr<CApiAccount>& account, const QString& path)
{
    std::unique_ptr<CApiFileStream> stream = account ? account->newFileStream(path, 0) : nullptr;
    if (!stream)
        return std::nullopt;
    if (!stream->isOpen() && !stream->open(0, 64, 0))
        return std::nullopt;
    QByteArray bytes;
    QByteArray block(CDialogCommentTextFile::kBlockSize, '\0');
    for (;;) {
        uint32_t got = 0;
        const int partial = stream->read(block.data(), CDialogCommentTextFile::kBlockSize, &got);
        bytes.append(block.constData(), std::min<qsizetype>(got, block.size()));
        if (bytes.size() > CDialogCommentTextFile::kMaxFileSize)
            return std::nullopt;
        if (partial != 0 || got < CDialogCommentTextFile::kBlockSize)
            break;
    }
    stream->close();
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

}  // namespace

CDialogCommentTextFile::CDialogCommentTextFile(CAccount& account)
    : m_Account(account), m_worker(new CSessionWorker(this))
{
    m_worker->setSession(&account);
}

bool CDialogCommentTextFile::onDisplay()
{
    // Until the file has come nothing can be typed or saved: OK must never write an empty text.
    QPlainTextEdit* text = textView();
    text->setReadOnly(true);
    if (QAbstractButton* ok = getButton(DialogFlag::OK))
        ok->setEnabled(false);
    struct Read
    {
        std::optional<QByteArray> bytes;
        bool mayWrite = false;
    };
    const QString path = mStrFileName;
    const bool wanted = !mReadOnly;
    m_worker->run<Read>(
        0,
        [path, wanted](CAccount& session) {
            Read read;
            read.mayWrite = wanted && (session.files().getEffectiveRights(path, kRightsMask) & kWriteRight) != 0;
            read.bytes = readServerFile(session.getApiAccount(), path);
            return read;
        },
        [this](Read read) {
            mReadOnly = !read.mayWrite || !read.bytes;
            QPlainTextEdit* text = textView();
            if (read.bytes) {
                // The text view keeps bare line feeds: the file's own line ends go back on saving.
                m_CrLf = read.bytes->contains("\r\n") || !read.bytes->contains('\n');
                QString shown;
                ConvertDOSLatinUTF8_2(read.bytes->constData(), (unsigned long)read.bytes->size(), shown);
                text->setPlainText(shown);
            }
            text->setReadOnly(mReadOnly);
            if (QAbstractButton* ok = getButton(DialogFlag::OK))
                ok->setEnabled(true);
            m_loaded = true;
        });
    return CDialogComment::onDisplay();
}

bool CDialogCommentTextFile::onButtonOk()
{
    if (!m_loaded || !onSubmit() || !onOK())
        return false;
    if (mReadOnly) {
        endDialog(DialogResult::OK);
        return true;
    }
    QString content = textView()->toPlainText();
    if (m_CrLf)
        content.replace(u'\n', QStringLiteral("\r\n"));
    // While the text is written it stays as it is and OK cannot write it twice; Cancel still ends.
    QAbstractButton* ok = getButton(DialogFlag::OK);
    if (ok)
        ok->setEnabled(false);
    textView()->setReadOnly(true);
    const QString path = mStrFileName;
    m_worker->run<bool>(
        0,
        [path, content](CAccount& session) {
            const std::shared_ptr<CApiAccount> api = session.getApiAccount();
            return api && WriteAnsiFile(*api, path, content);
        },
        [this](bool written) { writeEnded(written); },
        // The session changed meanwhile: the text was not written.
        [this] { writeEnded(false); });
    return false;
}

void CDialogCommentTextFile::writeEnded(bool written)
{
    if (written) {
        endDialog(DialogResult::OK);
        return;
    }
    textView()->setReadOnly(false);
    if (QAbstractButton* ok = getButton(DialogFlag::OK))
        ok->setEnabled(true);
    PelquinMessageBox(window(), QStringLiteral("IDS_TEXTFILE_WRITE_FAILED"), MessageBoxFlag::IconError);
}
