#pragma once
// The composer's body: the editor in HTML or plain text (fax, SMS and plain mail), its formatting
// bar with fonts, sizes, colours and styles, the texts put in at the caret (initials, the e-mail
// template, text modules, e-forms), and undo, redo and the margin of the window's toolbar.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct ComposerDocument;
class CComposerFormattingBar;
class CTemplateInfo;

class CComposerBody : public QObject
{
    Q_OBJECT
public:
    // The bar's choices format the body of the document's editor.
    CComposerBody(ComposerDocument& document, CComposerFormattingBar* bar);
    ~CComposerBody() override;

    CComposerFormattingBar* formattingBar() const { return m_Bar; }

    // ---- loading ----
    // A new message's body: `initial` (a quotation) in place of the e-mail template when given;
    // `ready` once the body shows.
    void loadNew(QString initial, std::function<void()> ready);
    // The pictures the read message carries show in its body.
    void showItemPictures();
    // The read message's body (1 plain text, 2 HTML), with the reply's or forward's header on top
    // when `header` holds.
    void loadMessage(int32_t textType, const QString& html, const QString& plain, bool header, const QString& headerHtml,
                     const QString& headerPlain, std::function<void()> ready);
    // Prepared content of a new message: HTML put at the caret once the body has loaded.
    void setPostHtml(const QString& html) { m_PostHtml = html; }
    void insertPostHtml();

    // ---- the format ----
    // Switches between HTML and plain text after the user agreed.
    void changeFormat(bool html);
    // The format the message type needs: plain text for fax and SMS.
    void followMessageType(int32_t code);
    // The bar shows over an HTML body only.
    void showFormattingBar();
    void enableFormatting(bool enable);
    void selectionChanged();
    void changed();

    // ---- editing ----
    void undo();
    void redo();
    void toggleMargin();
    // Undo, Redo and the margin in the editor window's toolbar follow the body.
    void updateToolbarItems();
    // The user's initials, or the text of the signature file, at the caret (Control+I).
    void insertInitials();
    // The e-mail template at the caret (Control+1).
    void insertTemplateFile();
    // The text-module dialog, when one is installed; false without.
    bool openTextModules();
    void insertEForm();

Q_SIGNALS:
    // The body switched between HTML and plain text: the window's menu follows.
    void formatChanged();

private:
    void wireFormattingBar();
    // Runs a script on the body after giving it the focus, then shows the state at the caret.
    void formatBody(const QString& script);
    // A text module's or e-form's text at the caret, in the body's format.
    void insertChosen(bool html, const QString& text);
    // Puts the new mail's content in; `ready` (for the first content) when it is in, else the body is
    // simply replaced.
    void putBody(const QString& html, const QString& fileName, std::function<void()> ready);
    // A template that came after the empty body showed: it takes the body's place while nobody wrote in
    // it, once the body that is going in is in.
    void takeLateTemplate(const QString& html, const QString& fileName);

    ComposerDocument& m_Document;
    CComposerFormattingBar* m_Bar = nullptr;
    std::unique_ptr<CTemplateInfo> m_TemplateInfo;
    QString m_PostHtml;
    bool m_FormattingEnabled = false;
    // The body changed since its content was last loaded: a template that comes late leaves it so.
    bool m_Written = false;
    // A late template (its HTML and file name) waiting for the body going in.
    std::optional<std::pair<QString, QString>> m_LateTemplate;
};
