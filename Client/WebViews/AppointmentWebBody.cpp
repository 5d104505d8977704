/*
 * Lets the content editor serve as an appointment's body: one object is the widget, the body
 * interface and the editor's own delegate. load() chooses HTML or plain text, and take() reads the
 * body back in the current format through a callback. Changes, dropped files and Tab moves reach
 * the delegate methods, which pass them to the owner's callbacks if those are set.
 * InstallAppointmentBody() has to run before the factory can make such a body.
 */
#include "Client/WebViews/AppointmentWebBody.h"

#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"

#include <QApplication>
#include <QPointer>
#include <QTextDocument>

namespace {

class CAppointmentWebBody final : public CContentDisplayText, public IAppointmentBody, public CMessageEditActions
{
public:
    explicit CAppointmentWebBody(QWidget* parent) : CContentDisplayText(parent, true)
    {
        setObjectName(QStringLiteral("body"));
        setMessageEditDelegate(this);
    }
    // The delegate part is destroyed before the editor base, which would otherwise still point to
    // it.
    ~CAppointmentWebBody() override { setMessageEditDelegate(nullptr); }

    QWidget* widget() override { return this; }
    void load(int32_t textType, const QString& plain, const QString& html) override
    {
        if (textType == 2)
            // An empty body still needs a document to type into.
            loadHtmlText(html.isEmpty() ? QStringLiteral("<html><body></body></html>") : html);
        else
            loadPlainText(plain);
    }
    bool isFormatHtml() const override { return CContentDisplayText::isFormatHtml(); }
    void take(std::function<void(ComposerBodyText)> done) override
    {
        const QPointer<CAppointmentWebBody> self(this);
        if (!isFormatHtml()) {
            getPlainText([done](const QString& plain) { done(composerBodyForSend(1, false, QString(), plain)); });
            return;
        }
        getHtmlText([self, done](const QString& markup) {
            // Both forms are handed over, the plain text being derived from the markup. A plain
            // body goes with empty markup.
            QTextDocument document;
            document.setHtml(markup);
            done(composerBodyForSend(1, true, markup, document.toPlainText()));
        });
    }
    void insertText(const QString& text, bool html) override
    {
        if (html)
            insertHtml(text);
        else
            insertString(text);
    }
    bool insertImage(const QString& path) override
    {
        if (!isFormatHtml())
            return false;
        // The qualified name reaches the editor's method; without it this override would call
        // itself.
        CContentDisplayText::insertImage(path);
        return true;
    }
    void takeFocus(int direction) override
    {
        // In HTML the typing happens in the web view, so the focus goes there. A direction of 0
        // counts as backwards.
        QWidget* target = isFormatHtml() ? static_cast<QWidget*>(webView()) : static_cast<QWidget*>(this);
        target->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    bool hasFocusWithin() const override
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == this || isAncestorOf(focus));
    }
    void setFormattingEnabled(bool) override {}

    // What the content editor reports.
    bool onModified() override
    {
        if (onChanged)
            onChanged();
        return true;
    }
    void contentEditorWebViewDidChange() override { onModified(); }
    bool onAttachmentsDrop(const QStringList& files) override
    {
        if (!onFilesDropped)
            return false;
        onFilesDropped(files);
        return true;
    }
    std::optional<bool> onMessageEditorChangeKeyView() override
    {
        if (!onTabOut)
            return std::nullopt;
        // The comparison is exact: Shift alone gives -1, while Shift with Ctrl gives 1.
        onTabOut(QApplication::keyboardModifiers() == Qt::ShiftModifier ? -1 : 1);
        return true;
    }
};

}  // namespace

void InstallAppointmentBody()
{
    IAppointmentBody::factory() = [](QWidget* parent) -> IAppointmentBody* { return new CAppointmentWebBody(parent); };
}
