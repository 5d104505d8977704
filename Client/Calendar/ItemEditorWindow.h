#pragma once
// What the appointment and task editors share: the editor's frame (the formatting bar over a tab
// view whose first page holds the item's form above the body pane), its states and the close
// question; and their windows: a document window whose whole content is an item editor, a toolbar
// built from a table, the send, save and cancel commands that close the window when the editor
// allows it, the close button asking the editor, printing the item, and the body's text-module,
// attachment and margin items.
#include "Client/CustomControls/Document.h"
#include "Client/CustomControls/Toolbar.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiArchive;
class CApiMailItem;
class CAttachmentListView;
class CComposerFormattingBar;
class CEditorBodyPane;
class CSessionWorker;
class IAppointmentBody;
class IContactTokenField;
class QTabWidget;
enum class SpecialArchive : uint32_t;

// What the window needs of its editor.
class IItemEditorView
{
public:
    virtual ~IItemEditorView() = default;
    // Each command ends by calling `done` with whether the window may close.
    virtual void sendMessage(std::function<void(bool)> done) = 0;
    virtual void onFileSave(std::function<void(bool)> done) = 0;
    virtual void onClose(std::function<void(bool)> done) = 0;
    // At the program's end, when nobody answers: saved as it stands, without a question.
    virtual void saveUnasked(std::function<void(bool)> done) { onFileSave(std::move(done)); }
    // F10 sends (a meeting or task request) instead of saving.
    virtual bool sendsOnF10() const = 0;
    virtual std::shared_ptr<CApiMailItem> editedItem() const = 0;
    virtual CEditorBodyPane* bodyPane() const = 0;
    // The tab that holds the body is shown.
    virtual bool bodyShown() const = 0;
    // Server work runs; nothing else may start.
    virtual bool busy() const = 0;
    // Changes not saved yet.
    virtual bool modified() const = 0;
    // The recipient field (the attendees or the task's addressee).
    virtual IContactTokenField* recipientField() const = 0;
};

// The frame and states of an item editor. A changed item is the form, the body or the attachment
// list changed since the load or the last save.
class CItemEditorView : public QWidget, public IItemEditorView
{
    Q_OBJECT
public:
    ~CItemEditorView() override;

    bool isNew() const { return m_fIsNewMessage; }
    bool modified() const override;
    void setModified(bool on) { m_fModified = on; }
    bool busy() const override { return m_busy; }
    // Unchanged closes; changed asks whether to save, and Yes saves first.
    void onClose(std::function<void(bool)> done) override;

    QTabWidget* tabView() const { return mTabView; }
    CEditorBodyPane* bodyPane() const override { return m_BodyPane; }
    IAppointmentBody* body() const;
    CAttachmentListView* attachmentList() const;
    CComposerFormattingBar* formattingBar() const { return m_ButtonBar; }
    const std::shared_ptr<CApiArchive>& currentArchive() const { return m_CurrentArchive; }

protected:
    CItemEditorView(CAccount& account, CSessionWorker* worker, QWidget* parent);
    // The first page, titled by the resource key: `form`, a child of `page`, above the body pane,
    // whose attachment list is named `listName`.
    void addFormPage(QWidget* page, QWidget* form, const QString& listName, const QString& titleKey);
    // The save Yes to the close question runs.
    virtual void saveBeforeClose(std::function<void(bool)> done) = 0;
    int messageBox(const char* key, quint32 flags);
    // While server work runs the window takes no input.
    void setBusy(bool on);

    CAccount& m_account;
    QPointer<CSessionWorker> m_worker;
    QTabWidget* mTabView = nullptr;
    CEditorBodyPane* m_BodyPane = nullptr;
    CComposerFormattingBar* m_ButtonBar = nullptr;
    std::shared_ptr<CApiArchive> m_CurrentArchive;
    QString m_strOrigArchive;
    bool m_fIsNewMessage = true;
    bool m_fModified = false;
    bool m_busy = false;
};

class CDocumentItemEditor : public CDocument, public CToolbarDelegate
{
    Q_OBJECT
public:
    ~CDocumentItemEditor() override;

    CSessionWorker* worker() const;

    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;
    bool windowShouldClose() override;
    // Without a question a changed item is saved, as Yes to the close question would.
    void closeAtEnd(bool ask, std::function<void(bool closed)> done) override;

public Q_SLOTS:
    void onMessageEditorSend();
    void onMessageEditorSave();
    void onMessageEditorCancel();
    void onF10Action();
    void doPrint();
    void onButtonTextModules();
    void onButtonAttachment();
    void onButtonMargin();

protected:
    // `toolbarLabel` names the toolbar table; `bodyItems` the identifiers of the text-module,
    // attachment and margin items (an empty one: the window has no such item).
    struct BodyItems
    {
        QString textModules, attachments, margin;
    };
    CDocumentItemEditor(CAccount& account, const char* toolbarLabel, BodyItems bodyItems);

    // The folder of the path read on the worker, or the user's folder `fallback` without a path or
    // when it cannot be opened; `open` gets it (null: neither).
    void openFolder(const QString& path, SpecialArchive fallback, std::function<void(std::shared_ptr<CApiArchive>)> open);
    // Builds the window with the editor as its whole content.
    void installEditor(QWidget* editor, IItemEditorView* view);
    // The toolbar built again from the table and the delegate's lists, the window's frame kept.
    void initializeToolbar();
    // Called after each build of the toolbar, for the items the window enables itself.
    virtual void toolbarBuilt() {}
    // The window's title for a new or a stored item, its frame name, the toolbar; then shown and
    // registered with the application.
    // The title names the kind of item: an appointment unless the keys say otherwise.
    void finishOpening(bool isNew, const char* newTitleKey = "IDS_NEWTERMIN", const char* titleKey = "IDS_TERMIN");
    // The text-module and attachment items work only while the body is shown (the former only with a
    // text-module dialog); the margin item shows whether the margin is on.
    void updateBodyItems();
    // Whether the body is plain text, which offers the margin.
    bool bodyIsPlainText() const;
    std::function<void(bool)> closeOnSuccess();
    void closeNow();

    CAccount& m_account;
    QPointer<CSessionWorker> m_worker;

private:
    IItemEditorView* m_view = nullptr;
    QString m_toolbarLabel;
    BodyItems m_bodyItems;
    bool m_closing = false;
};
