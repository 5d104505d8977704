#pragma once
// The message editor window: a composer as the whole content of a document window, a toolbar of
// send, save, message type, margin, undo, redo, attachments and text modules, and the composer's
// results turned into the closing of the window.
#include "Client/CustomControls/Document.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/MainViewPanes.h"

#include <QString>

#include <functional>

class QComboBox;
class QMenu;

// What the window needs of its composer beyond the embedded composer's operations.
class IDocumentEditorComposer : public IMessageViewEditor
{
public:
    // The subject of the item the composer writes.
    virtual QString getSubjectOfItem() const = 0;
    // Whether it edits HTML (else plain text, which has a margin).
    virtual bool isFormatHtml() const = 0;
    // An address and a message type given from outside (type -1: none).
    virtual void setExternalMessageParameter(const QString& /*address*/, const QString& /*subject*/, int32_t /*type*/) {}
    virtual void changeEditorForType(int32_t /*code*/) {}
    // A new mail reporting the status of the task (record, folder) to its sender.
    virtual void startEditorStatus(const TSendRec& /*task*/, const QString& /*path*/) {}
    virtual void onAttachmentsAdd() {}
    virtual bool onOpenTextModules() { return false; }
    virtual void toggleEditMargin() {}
    virtual void onUndo() {}
    virtual void onRedo() {}
    virtual void updateToolbarItems() {}
    // The window to ask for a new toolbar when the composer switches between HTML and plain text.
    virtual void setDocumentDelegate(std::function<void()> reinitializeToolbar) { (void)reinitializeToolbar; }
    // At the program's end: the close question (ask) or, without one, the draft saved; `done` gets
    // whether the composer may go, after a save once it ended.
    virtual void closeAtEnd(bool ask, std::function<void(bool)> done) { done(!ask || onClose()); }
    // Escape in a recipient field closes the composer's window (unless the completion list is open).
    virtual void setCloseEventOnEscape(bool /*on*/) {}
};

// The message type code of a tag of the type pop-up: 2 e-mail 1, 3 fax 2, 4 DIrov 3, 5 SMS 4, 6 102,
// any other (automatic) 0.
int32_t MessageTypeCodeOfTag(int tag);

class CDocumentEditor : public CDocument, public CToolbarDelegate
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_MESSAGEEDIT";
    static constexpr char kFrameName[] = "NewDocumentWindowEditor";

    // The composer becomes the window's content.
    explicit CDocumentEditor(IDocumentEditorComposer* composer);
    ~CDocumentEditor() override;

    IDocumentEditorComposer* editorView() const { return m_EditorView; }

    // Opening: each builds the window; a refused opening leaves the object without a window and
    // answers false (the caller then releases it).
    void startEditorNew();
    void startEditorNew(const QString& address, int32_t type = -1);
    bool startEditor(const TSendRec* record, uint32_t type, const QString& path);
    bool startEditorReply(const TSendRec* record, uint32_t type, const QString& path, bool all);
    bool startEditorForward(const TSendRec* record, uint32_t type, const QString& path);
    void startEditorStatus(const TSendRec& task, const QString& path);

    // Toolbar delegate.
    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;
    void reinitializeToolbar() override;
    bool windowShouldClose() override;
    void closeAtEnd(bool ask, std::function<void(bool closed)> done) override;

    QComboBox* messageTypePopUp() const { return m_TypePopUp; }

public Q_SLOTS:
    void onMessageEditorSend();
    void onMessageEditorSave();
    void onMessageEditorCancel();
    void onButtonMessageType();
    void onButtonAttachment();
    void onButtonTextModules();
    void onButtonMargin();
    void onButtonUndo();
    void onButtonRedo();

private:
    void initializeEditorView();
    void finishOpening(bool newMessage);
    void initializeToolbar();
    void setTitle(bool newMessage);

    IDocumentEditorComposer* m_EditorView = nullptr;
    QComboBox* m_TypePopUp = nullptr;
};
