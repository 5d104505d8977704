#pragma once
// What the appointment and task windows share: a document window whose whole content is an item
// editor, a toolbar built from a table, the send, save and cancel commands that close the window
// when the editor allows it, the close button asking the editor, printing the item, and the body's
// text-module, attachment and margin items.
#include "Client/CustomControls/Document.h"
#include "Client/CustomControls/Toolbar.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiArchive;
class CApiMailItem;
class CEditorBodyPane;
class CSessionWorker;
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
