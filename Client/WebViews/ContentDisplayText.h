#pragma once
// The body of a mail, SMS, link, appointment or task item: an HTML view and a plain-text view on top
// of each other, one shown at a time. The reading pane shows a body with it; the composer edits one.
// The web view answers asynchronously: what the caller must have before it goes on comes to a
// completion, which runs once the view has answered (or at once when there is nothing to wait for).
#include "Client/ClientContentViews/ContentDisplayBase.h"

#include <QList>

#include <functional>

class CContentEditorTextView;
class CContentEditorWebView;
class CMessageEditActions;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

class CContentDisplayText : public CContentDisplayBase
{
    Q_OBJECT
public:
    using Done = std::function<void()>;
    using TextDone = std::function<void(const QString&)>;

    explicit CContentDisplayText(QWidget* parent = nullptr, bool editing = false);
    ~CContentDisplayText() override;

    CContentEditorWebView* webView() const { return m_webView; }
    CContentEditorTextView* textView() const { return m_textView; }
    // The view that shows a read-only plain text over `kLargePlainText` characters; null until one came.
    QPlainTextEdit* largeTextView() const { return m_largeView; }
    void setMessageEditDelegate(CMessageEditActions* delegate);
    CMessageEditActions* messageEditDelegate() const { return m_delegate; }
    void setEditingMode(bool editing) override;
    bool isFormatHtml() const { return m_formatHtml; }
    bool isLoadingHtml() const { return m_loadingHtml; }
    // The body lived in the web view's renderer process, which has ended: what it held is gone.
    bool isWebBodyLost() const;
    int charsPerLine() const;

    // Loads: `done` runs once the body can be read (for HTML, after the page has loaded or failed).
    void loadPlainText(const QString& text);
    void loadHtmlText(const QString& html, Done done = {});
    // A link item's web address. Received content loads nothing remote, so the view shows our own
    // page with the address as a link: a web address opens in the desktop's browser, the program's
    // link schemes start their action, any other address is shown as text only.
    void loadUrl(const QString& address, Done done = {});
    void loadPlainTextWeb(const QString& text, Done done = {});
    void clearBody(Done done = {});

    void getWebPlainText(TextDone done);
    void getPlainText(TextDone done);
    void getHtmlText(TextDone done);
    // The HTML body's markup and its words, read together.
    void getHtmlAndPlainText(std::function<void(const QString& html, const QString& plain)> done);
    void getSelectedText(TextDone done);
    void getSelectedTextPlain(TextDone done);
    void getSelectedTextHtml(TextDone done);

    // Editing (nothing happens outside editing mode).
    void insertString(const QString& text, Done done = {});
    void insertHtml(const QString& html, Done done = {});
    void insertImage(const QString& path, Done done = {});
    void insertHeaderReply(const QString& header, Done done = {});
    void insertHeaderForward(const QString& header, Done done = {});
    void insertHeader(const QString& text, Done done = {});
    void setCursorToFirstPosition();
    // Puts the caret before the element with the id, which then also takes the caret whenever the
    // unchanged body gets the focus; whether the body has such an element.
    void setHTMLCursor(const QString& id, std::function<void(bool)> done);

    void switchToHtmlText(Done done = {});
    void switchToPlainText(Done done = {});
    void displayMarginDelimiter(bool on);

    // A shown HTML body with pictures from the Internet shows them only after the user asked, for
    // that body; until then a line above it says so and offers them.
    QFrame* remotePicturesHint() const { return m_pictureHint; }
    QPushButton* showPicturesButton() const { return m_showPictures; }
    void showRemotePictures();

    static QString convertPlain2Html(QString text);
    // A link item's address is taken with at most this many characters.
    static constexpr qsizetype kMaxWebAddressLength = 2048;
    // A rich-text view lays out a whole document on the GUI thread before it can scroll to its end; a
    // read-only text longer than this goes to a plain view, which lays out only what is on screen.
    static constexpr qsizetype kLargePlainText = 256 * 1024;

private:
    void afterLoad(Done done);
    void onLoadFinished(bool ok);
    void showWeb(bool web);
    bool showsLargeText() const;
    void runWhenLoaded(const QString& function, const QStringList& arguments, Done done);
    void forgetRemotePictures();

    CContentEditorWebView* m_webView = nullptr;
    CContentEditorTextView* m_textView = nullptr;
    QPlainTextEdit* m_largeView = nullptr;
    QStackedLayout* m_stack = nullptr;
    QFrame* m_pictureHint = nullptr;
    QPushButton* m_showPictures = nullptr;
    QByteArray m_shownHtml;
    CMessageEditActions* m_delegate = nullptr;
    bool m_formatHtml = true;
    bool m_loadingHtml = false;
    QList<Done> m_afterLoad;
};
