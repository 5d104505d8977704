#pragma once
// The composer's road out: the attachments it sends, the questions before a send (the reply's
// sender and attachments, a forward to the sender, an empty subject), sending, saving in place or in
// a chosen folder, and the draft question on closing. The body is taken from the editor once and the
// item is written on the session's worker while the window keeps painting; a send or save that fails
// keeps the composer as it was and says why.
#include "Client/ClientContentViews/MessageEditActions.h"
#include "QVAPI/remote/SendRec.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct ComposerDocument;
class CApiMailItem;
class QLabel;
class QProgressBar;
class QTimer;

class CComposerSendRoad : public QObject
{
    Q_OBJECT
public:
    using Attachments = CMessageEditActions::Attachments;

    // The road shows its work in the status line and the progress bar.
    CComposerSendRoad(ComposerDocument& document, QLabel* status, QProgressBar* progress);
    ~CComposerSendRoad() override;

    // ---- attachments ----
    // The list shows the message's attachments (its inline pictures excepted).
    void showAttachments();
    void addAttachmentFiles(const QStringList& files);
    // The fax or voice message of the record goes along as an attachment.
    void addItemAttachment(const QString& path, const TSendRec& record);
    // The attachments dialog where one is installed, else the open panel.
    void chooseAttachments();
    void deleteAttachments(const Attachments& attachments);
    // The attachment list's Open (also its double click), Save and Properties.
    void openAttachments(const Attachments& attachments);
    void saveAttachments(const Attachments& attachments);
    void editAttachmentProperties(const Attachments& attachments);

    // ---- sending, saving, closing ----
    // These start the work: the document's `finished` is called once it succeeded.
    void send();
    void save();
    // Whether to go on with the subject: asks about an empty one while the preference wants it.
    bool checkSubject(const QString& subject);
    // Whether the composer may close now: asks about unsaved changes, and saves the draft when the
    // user wants it (then false, the save under way).
    bool askClose();
    // At the program's end: without `ask` a changed message goes into the drafts without a question.
    void closeAtEnd(bool ask, std::function<void(bool)> done);
    bool isBusy() const;
    // Ends the work going on, or an opening that failed: the status line says why it failed, and a
    // work that went through closes the composer.
    void finishWith(bool ok, const QString& reason);
    // A copy of the message as the window shows it (subject, recipients, body, attachments), once the
    // body has given its text, with the reader of the pictures its printed body asks for; null, and
    // the status line says why, when the body went with the editor's renderer process.
    using PictureReader = std::function<void(const QString& url, std::function<void(QByteArray)> reply)>;
    void printableItem(std::function<void(std::shared_ptr<CApiMailItem>, PictureReader)> done);

Q_SIGNALS:
    void busyChanged(bool busy);
    // A send or save ended: ok, and the reason shown when not.
    void workEnded(bool ok, const QString& reason);

private:
    struct Outgoing;
    enum class Work { Send, Save, DraftAndClose };

    // The reply's question of sender and attachments; false when the user cancelled.
    bool askReply(QString& senderLine, uint32_t& sendFlags);
    // Forwarding a message to its own sender is asked about once; false when the user cancelled.
    bool askForwardToSender();
    void setBusy(bool busy, const QString& what);
    // `done` gets whether the send or save going on succeeded (the composer then closes).
    void whenWorkEnds(std::function<void(bool)> done);
    // Saves into the archive at the path (empty: the item's own place, or the drafts folder on
    // closing); with `choose`, and for replies and forwards, the user picks the archive first.
    void saveInArchive(Work work, const QString& path, bool choose);
    // Takes the body from the editor once and runs the work.
    void takeBodyAndRun(Work work, QString senderLine, uint32_t sendFlags, QString targetPath = QString());
    // True, and the work ended with the reason, when the body went with the editor's renderer process.
    bool refusesLostBody();
    // True, and the status line says so, when the body went with the editor's renderer process.
    bool saysBodyLost();
    void showFailure(const QString& reason);
    void runOutgoing(Work work, std::shared_ptr<Outgoing> out);

    ComposerDocument& m_Document;
    QLabel* m_Status = nullptr;
    QProgressBar* m_Progress = nullptr;
    // How far the work has written its attachments, in percent; -1 while unknown. Written by the
    // worker, read by the timer that shows it.
    std::shared_ptr<std::atomic<int>> m_WorkPercent;
    QTimer* m_ProgressTimer = nullptr;
    int32_t m_OrigAttachCount = 0;
};
