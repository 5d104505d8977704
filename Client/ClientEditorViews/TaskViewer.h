#pragma once
// The window of a received task request, or of an answer or report about a task: the item in a
// reading pane with a toolbar to accept, decline, assign onwards, report on, print and delete it.
// Answers and reports are read once: closing their window moves them to the trash unless the user
// opened an editor from them; a request stays.
#include "Client/ClientEditorViews/MessageViewer.h"
#include "Client/CustomControls/Document.h"
#include "Client/CustomControls/Toolbar.h"
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <functional>

class CMessageViewPreview;

class CDocumentTaskRead : public CDocumentViewerBase
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_TASKVIEW";
    static constexpr char kFrameName[] = "DocumentWindowViewerTask";

    // The pane becomes the window's content.
    CDocumentTaskRead(MessageViewerHost host, CMessageViewPreview* pane);
    ~CDocumentTaskRead() override;

    void openTaskViewer(const TSendRec& record, const QString& path);
    CMessageViewPreview* pane() const { return mDocumentView; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;

public Q_SLOTS:
    void onTaskAccept();
    void onTaskDecline();
    void onTaskAssign();
    void onTaskStatusReport();
    void onMessagePreviewReply();
    void onMessageEditorSend() {}
    void onMessageEditorSave() {}
    void updateButtonBarForMessagePreview() {}

protected:
    // Takes a shown report or answer out of its folder unless the pane keeps it.
    void endSteps() override;

private:
    CMessageViewPreview* mDocumentView = nullptr;
};

// Installs the window as the main window's "open" of received task requests, answers and reports.
void InstallTaskViewer(std::function<CAccount*()> session);
