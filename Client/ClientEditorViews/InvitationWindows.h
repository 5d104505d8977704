#pragma once
// The windows of a received meeting message: an invitation (CDocumentCalendarInvitation) or a
// notification about a meeting (CDocumentCalendarNotify). Each shows the item in a reading pane with a
// toolbar to answer, reply (notification), delete and print, and ends itself after an answer, taking
// the answered message out of its folder unless the pane keeps it.
#include "Client/ClientEditorViews/MessageViewer.h"
#include "Client/CustomControls/Document.h"
#include "Client/CustomControls/Toolbar.h"
#include "QVAPI/remote/SendRec.h"

#include <QString>

class CMessageViewPreview;

class CDocumentCalendarAnswerBase : public CDocument, public CToolbarDelegate
{
    Q_OBJECT
public:
    ~CDocumentCalendarAnswerBase() override;

    CMessageViewPreview* pane() const { return mDocumentView; }
    QString archivePath() const { return mStrArchive; }
    bool isButtonEnabled(const QString& identifier) const;

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;
    void reinitializeToolbar() override;
    void finalizeDocument() override;
    bool windowShouldClose() override;

public Q_SLOTS:
    void onCalendarAccept();
    void onCalendarTentative();
    void onCalendarDecline();
    void onMessagePreviewDelete();
    void doPrint();
    void onMessageEditorCancel();
    void onMessageEditorSend() {}
    void onMessageEditorSave() {}
    void updateButtonBarForMessagePreview() {}

Q_SIGNALS:
    // A delete has finished, whatever its outcome.
    void actionDone();

protected:
    struct Kind
    {
        const char* toolbarLabel;
        const char* frameName;
        bool notification;
    };
    // The pane becomes the window's content.
    CDocumentCalendarAnswerBase(const Kind& kind, MessageViewerHost host, CMessageViewPreview* pane);
    void open(const TSendRec& record, const QString& path);
    const MessageViewerHost& host() const { return mHost; }

private:
    void initializeToolbar();
    void updateTitle();
    void answered(bool sent);
    // What ending the window does to the shown message: a notification's pending changes, then the
    // answered message taken out of its folder. Runs once.
    void endSteps();
    // Deletes the answered entry unless the pane keeps it.
    void deleteAnswered();
    void deleteEntry(const QString& path, int32_t position, std::function<void(bool)> done);

    Kind mKind;
    MessageViewerHost mHost;
    CMessageViewPreview* mDocumentView = nullptr;
    QString mStrArchive;
    bool mBusy = false;
    bool mFinished = false;
};

class CDocumentCalendarInvitation : public CDocumentCalendarAnswerBase
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_CALENDAR_INVITE_VIEWER";
    static constexpr char kFrameName[] = "NewDocumentWindowViewerCalInvite";
    CDocumentCalendarInvitation(MessageViewerHost host, CMessageViewPreview* pane);
    void openCalendarInviteViewer(const TSendRec& record, const QString& path) { open(record, path); }
};

class CDocumentCalendarNotify : public CDocumentCalendarAnswerBase
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_CALENDAR_NOTIFY_VIEWER";
    static constexpr char kFrameName[] = "NewDocumentWindowViewerCalNotify";
    CDocumentCalendarNotify(MessageViewerHost host, CMessageViewPreview* pane);
    void openCalendarNotifyViewer(const TSendRec& record, const QString& path) { open(record, path); }

public Q_SLOTS:
    void onMessagePreviewReply();
};

// Installs both windows as the main window's "open" of received invitations and notifications.
void InstallInvitationWindows(std::function<CAccount*()> session);
