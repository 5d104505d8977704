#include "Client/Dialogs/DialogCommentTextFile.h"

#include "Client/Account.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/CallConnection.h"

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

CDialogCommentTextFile::CDialogCommentTextFile(CAccount& account) : m_Account(account) {}

bool CDialogCommentTextFile::onDisplay()
{
    const std::shared_ptr<CApiAccount> api = m_Account.getApiAccount();
    std::optional<QByteArray> bytes;
    bool mayWrite = !mReadOnly;
    awaitWork(window(), [&] {
        if (mayWrite)
            mayWrite = (m_Account.getEffectiveRights(mStrFileName, kRightsMask) & kWriteRight) != 0;
        bytes = readServerFile(api, mStrFileName);
    });
    mReadOnly = !mayWrite || !bytes;
    QPlainTextEdit* text = textView();
    if (bytes) {
        // The text view keeps bare line feeds: the file's own line ends go back on saving.
        m_CrLf = bytes->contains("\r\n") || !bytes->contains('\n');
        QString shown;
        ConvertDOSLatinUTF8_2(bytes->constData(), (unsigned long)bytes->size(), shown);
        text->setPlainText(shown);
    }
    text->setReadOnly(mReadOnly);
    return CDialogComment::onDisplay();
}

bool CDialogCommentTextFile::onButtonOk()
{
    if (!onSubmit() || !onOK())
        return false;
    if (!mReadOnly) {
        const std::shared_ptr<CApiAccount> api = m_Account.getApiAccount();
        QString content = textView()->toPlainText();
        if (m_CrLf)
            content.replace(u'\n', QStringLiteral("\r\n"));
        bool written = false;
        awaitWork(window(), [&] { written = api && WriteAnsiFile(*api, mStrFileName, content); });
        if (!written) {
            PelquinMessageBox(window(), QStringLiteral("IDS_TEXTFILE_WRITE_FAILED"), MessageBoxFlag::IconError);
            return false;
        }
    }
    endDialog(DialogResult::OK);
    return true;
}
