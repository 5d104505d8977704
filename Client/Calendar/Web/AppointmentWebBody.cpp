/*
 * Adapts the HTML content editor to the body interface of the appointment editor. One object is
 * the widget, the interface and the delegate of its own content editor, so edits, drops and tab
 * keys come back to it and go on through the interface's callbacks. Reading the text and asking
 * for the caret's font both answer through callbacks, which guard against objects that have gone
 * meanwhile. A formatting command runs as a script in the page, after which the bar is brought up
 * to date. Formatting and pictures work only while the body is HTML.
 */
#include "Client/Calendar/Web/AppointmentWebBody.h"

#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Composer/ComposerKeys.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/Composer/Web/FormattingScripts.h"
#include "Client/WebViews/SafeWebPage.h"

#include <QApplication>
#include <QPointer>

namespace {

class CAppointmentWebBody final : public CContentDisplayText, public IAppointmentBody, public CMessageEditActions
{
public:
    explicit CAppointmentWebBody(QWidget* parent) : CContentDisplayText(parent, true)
    {
        setObjectName(QStringLiteral("body"));
        setMessageEditDelegate(this);
    }
    // The delegate is this object, and its derived part is gone by the time the base destructor
    // runs. Clearing it here keeps the base from calling into a destroyed part.
    ~CAppointmentWebBody() override
    {
        RetireWebPages(this);
        setMessageEditDelegate(nullptr);
    }

    QWidget* widget() override { return this; }
    void load(int32_t textType, const QString& plain, const QString& html) override
    {
        // Type 2 loads the HTML text; every other value loads the plain one.
        if (textType == 2)
            // An empty body still needs a document to type into.
            loadHtmlText(html.isEmpty() ? QStringLiteral("<html><body></body></html>") : html);
        else
            loadPlainText(plain);
    }
    bool isFormatHtml() const override { return CContentDisplayText::isFormatHtml(); }
    void take(std::function<void(ComposerBodyText)> done) override
    {
        // The loss is asked about when the text arrives, not when it is requested, so a page lost
        // in between is noticed too.
        const QPointer<CAppointmentWebBody> self(this);
        // A lost text must not be stored as an empty one over the entry's own.
        const auto lost = [self] { return self && self->isWebBodyLost(); };
        if (!isFormatHtml()) {
            getPlainText([done, lost](const QString& plain) {
                ComposerBodyText body = composerBodyForSend(1, false, QString(), plain);
                body.lost = lost();
                done(std::move(body));
            });
            return;
        }
        // The page gives its words with its markup: nothing is parsed again on this thread.
        getHtmlAndPlainText([self, done, lost](const QString& markup, const QString& plain) {
            ComposerBodyText body = composerBodyForSend(1, true, markup, plain);
            // The inserted pictures are known to the page, so they are added only while the widget
            // lives. The text is delivered either way.
            if (self)
                body.inserted = self->webView()->safePage()->insertedPictures();
            body.lost = lost();
            done(std::move(body));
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
        // Plain text has no place for a picture; false tells the caller that nothing was inserted.
        if (!isFormatHtml())
            return false;
        CContentDisplayText::insertImage(path);
        return true;
    }
    void takeFocus(int direction) override
    {
        // With HTML the web view takes the keyboard, so the focus goes to it and not to the outer
        // widget. A direction of 0 counts as backwards.
        QWidget* target = isFormatHtml() ? static_cast<QWidget*>(webView()) : static_cast<QWidget*>(this);
        target->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    bool hasFocusWithin() const override
    {
        // The focus usually sits on a child, such as the web view, so the descendants count as
        // well.
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == this || isAncestorOf(focus));
    }
    void setFormattingEnabled(bool on) override
    {
        // Asks for the caret's state at once, so that a bar just switched on does not wait for the
        // next selection change. When switching off, the call returns early.
        m_formatting = on;
        contentEditorWebViewDidChangeSelection();
    }
    bool attachFormattingBar(CComposerFormattingBar* bar) override
    {
        m_bar = bar;
        // This object is the connection's context, so the connection ends when either the bar or
        // the body is destroyed.
        QObject::connect(bar, &CComposerFormattingBar::commandChosen, this,
                         [this](const QString& command) { format(formattingCommandScript(command)); });
        QObject::connect(bar, &CComposerFormattingBar::familyChosen, this,
                         [this](const QString& family) { format(formattingFamilyScript(family)); });
        QObject::connect(bar, &CComposerFormattingBar::sizeChosen, this,
                         [this](int points) { format(formattingSizeScript(points)); });
        QObject::connect(bar, &CComposerFormattingBar::colourChosen, this,
                         [this](const QColor& colour) { format(formattingColourScript(colour)); });
        return true;
    }
    bool hasMargin() const override { return !isFormatHtml() && charsPerLine() > 0; }
    void toggleEditMargin() override
    {
        // No width means no margin: with 0 characters per line the delimiter is shown, with 72 it
        // is hidden.
        if (!isFormatHtml())
            displayMarginDelimiter(charsPerLine() <= 0);
    }

    // What the content editor reports.
    bool onModified() override
    {
        if (onChanged)
            onChanged();
        return true;
    }
    void contentEditorWebViewDidChange() override { onModified(); }
    void contentEditorWebViewDidChangeSelection() override
    {
        if (!m_bar || !m_formatting || !isFormatHtml())
            return;
        // The script answers later and the bar may be gone by then. A result that is not a map
        // reads as an empty one, giving an empty family and size 0 to the font lookup.
        const QPointer<CComposerFormattingBar> bar(m_bar);
        webView()->safePage()->runOwnScript(formattingCaretScript(), [bar](const QVariant& result) {
            if (!bar)
                return;
            const QVariantMap map = result.toMap();
            const CaretFont font = caretFontFromCss(map.value(QStringLiteral("fontFamily")).toString(),
                                                    map.value(QStringLiteral("fontSize")).toDouble());
            bar->showState(formattingStateFor(map), font.family, font.points);
        });
    }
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
        // Only Shift alone goes backwards; Shift together with another modifier counts as
        // forwards.
        onTabOut(QApplication::keyboardModifiers() == Qt::ShiftModifier ? -1 : 1);
        return true;
    }

private:
    void format(const QString& script)
    {
        if (!isFormatHtml())
            return;
        // The pop-ups took the focus; the command acts on the body's selection.
        if (!webView()->hasFocus())
            webView()->setFocus();
        // The refresh waits for the script's answer, since only then does the caret show the new
        // format. The change itself is reported right away below.
        const QPointer<CAppointmentWebBody> self(this);
        webView()->safePage()->runOwnScript(script, [self](const QVariant&) {
            if (self)
                self->contentEditorWebViewDidChangeSelection();
        });
        onModified();
    }

    QPointer<CComposerFormattingBar> m_bar;
    bool m_formatting = false;
};

}  // namespace

void InstallAppointmentBody()
{
    // Assigning through the returned reference replaces whatever factory was there.
    IAppointmentBody::factory() = [](QWidget* parent) -> IAppointmentBody* { return new CAppointmentWebBody(parent); };
}
