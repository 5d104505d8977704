#pragma once
// What the composer's window, its body and its send road share: the session, the edited message,
// the views that show it and the state each of them reads before it acts. The window owns it.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <functional>
#include <memory>

class CAccount;
class CApiAddresses;
class CApiArchive;
class CApiMailItem;
class CAttachmentListView;
class CContentDisplayText;
class CMessageEditDetailView;
class CSessionWorker;
class QWidget;

struct ComposerDocument
{
    CAccount* session = nullptr;
    CSessionWorker* worker = nullptr;
    // The composer itself: the parent of its questions.
    QWidget* window = nullptr;
    CMessageEditDetailView* detail = nullptr;
    CContentDisplayText* editor = nullptr;
    CAttachmentListView* attachments = nullptr;

    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiMailItem> message;
    TSendRec origSendRec{};
    QString origArchive;
    int32_t editType = -1;
    int32_t windowType = -1;  // the editor window's type code; -1 while it has chosen none
    bool isReply = false;
    bool isForward = false;
    bool modified = false;
    bool busy = false;
    bool loading = false;
    bool closing = false;
    // Called once a send or save went through; the owner then closes the composer.
    std::function<void()> finished;
    // The editor window's toolbar, rebuilt when the body switches between HTML and plain text.
    std::function<void()> reinitializeToolbar;

    // The message type code the send uses: the window's pop-up, else the header view's.
    int32_t messageTypeCode() const;
    QString subject() const;
    // The addresses of the header view's row with the tag, as they stand.
    std::shared_ptr<CApiAddresses> recipients(int tag) const;
};
