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

class CDocumentCalendarAnswerBase : public CDocumentViewerBase
{
    Q_OBJECT
public:
    ~CDocumentCalendarAnswerBase() override;

    CMessageViewPreview* pane() const { return mDocumentView; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;

public Q_SLOTS:
    void onCalendarAccept();
    void onCalendarTentative();
    void onCalendarDecline();
    void onMessageEditorSend() {}
    void onMessageEditorSave() {}
    void updateButtonBarForMessagePreview() {}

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
    // What ending the window does to the shown message: a notification's pending changes, then the
    // answered message taken out of its folder.
    void endSteps() override;

private:
    void answered(bool sent);
    // Deletes the answered entry unless the pane keeps it.
    void deleteAnswered();

    Kind mKind;
    CMessageViewPreview* mDocumentView = nullptr;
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
