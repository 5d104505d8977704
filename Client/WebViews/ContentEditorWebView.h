#pragma once
// The HTML body view: shows a received body read-only, or is the composer's editor. The page runs
// no script of its own; the editing behaviour (Tab, changes, the caret of a new editor, the text
// and markup taken back) runs in our own script world and reports through a web channel.
#include "Client/WebViews/SafeWebPage.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <functional>
#include <memory>

class CMessageEditActions;
class IContentImageHost;
class QMimeData;
class CContentEditorWebView;

// What the editor's script reports, through the web channel.
class CEditorBridge : public QObject
{
    Q_OBJECT
public:
    explicit CEditorBridge(CContentEditorWebView* view);
public Q_SLOTS:
    void tab();
    void controlI();
    void escape();
    void input();
    void selectionChange();
    void editing(bool begins);

private:
    CContentEditorWebView* m_view;
};

class CContentEditorWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit CContentEditorWebView(bool editable, QWidget* parent = nullptr);
    ~CContentEditorWebView() override;

    CSafeWebPage* safePage() const { return m_page; }
    void setMessageEditDelegate(CMessageEditActions* delegate) { m_delegate = delegate; }
    CMessageEditActions* messageEditDelegate() const { return m_delegate; }

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // The element in front of which the caret stands when editing begins before any change.
    void setDefaultElement(const QString& id);
    bool changed() const { return m_changed; }

    // The inner text and the inner markup of the document element; empty without a document.
    void getBodyText(std::function<void(const QString&)> done);
    void getBodyHtml(std::function<void(const QString&)> done);
    // The markup and the words of the body in one call, so that no side has to turn one into the other.
    void getBodyHtmlAndText(std::function<void(const QString& html, const QString& text)> done);

    // A script of our own world with its text arguments passed safely, as JSON values.
    void runEditorScript(const QString& function, const QStringList& arguments,
                         std::function<void(const QVariant&)> done = {});

    // The spelling choices of the message editor, kept in the profile for the next editor. The engine
    // underlines misspelt words when it has a dictionary; grammar and correction have no engine here.
    void setContinuousSpellCheckingEnabled(bool on);
    void setGrammarCheckingEnabled(bool on);
    void setAutomaticSpellingCorrectionEnabled(bool on);

    // Turns the body's pictures into attachments referred to by content id (the host adds them and
    // points the elements at them); `done` gets false when one could not be added. The host must
    // live until `done` has run.
    void collectImages(IContentImageHost& host, std::function<void(bool)> done);
    // Points picture `element` (in document order) at the source.
    void setImageSource(int element, const QString& source);

    // The name of the picture file a drop of picture data is saved as: the dragged address's file
    // name when it is a picture's, else "image-<random>.png".
    static QString dropPictureFileName(const QString& draggedText, int32_t random);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class CEditorBridge;
    void installEditorScript();
    void onTab();
    // Control+I belongs to the owner (the initials), not to the engine's italic.
    void onControlI();
    void onEscape();
    void onInput();
    void onSelectionChange();
    void onEditingChange(bool begins);
    bool takeDrop(const QMimeData* data);

    CSafeWebPage* m_page = nullptr;
    CEditorBridge* m_bridge = nullptr;
    CMessageEditActions* m_delegate = nullptr;
    bool m_editable = false;
    bool m_changed = false;
    QString m_defaultElement;
    std::unique_ptr<QTemporaryDir> m_dropFolder;
};
