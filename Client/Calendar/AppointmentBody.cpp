/*
 * Provides a plain-text appointment body behind the body interface and chooses between it and an
 * installed editor. load() remembers whether the item is HTML, and take() uses that to hand back
 * the same kind of body. Edits and Tab presses go out through the interface's callbacks.
 */
#include "Client/Calendar/AppointmentBody.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

class CAppointmentPlainBody final : public QTextEdit, public IAppointmentBody
{
public:
    explicit CAppointmentPlainBody(QWidget* parent) : QTextEdit(parent)
    {
        setAcceptRichText(false);
        setObjectName(QStringLiteral("body"));
        setFrameShape(QFrame::NoFrame);
        connect(this, &QTextEdit::textChanged, this, [this] {
            if (document()->isModified() && onChanged)
                onChanged();
        });
    }
    QWidget* widget() override { return this; }
    void load(int32_t textType, const QString& plain, const QString& html) override
    {
        m_html = textType == 2;
        // An HTML item that comes without plain text gets its text from the HTML; otherwise the
        // plain text is shown as it is.
        setPlainText(m_html && plain.isEmpty() ? QTextDocumentFragment::fromHtml(html).toPlainText() : plain);
        document()->setModified(false);
    }
    bool isFormatHtml() const override { return m_html; }
    void take(std::function<void(ComposerBodyText)> done) override
    {
        // This editor answers before take() returns, so a caller must have its own state ready
        // before calling. For HTML the text is escaped before the line breaks go in; the other way
        // round, the break tags would themselves be escaped and show as text.
        const QString plain = toPlainText();
        // An HTML item keeps an HTML body: the typed text, escaped, with its line breaks.
        const QString html = m_html ? plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) : QString();
        done(composerBodyForSend(1, m_html, html, plain));
    }
    void insertText(const QString& text, bool html) override
    {
        insertPlainText(html ? QTextDocumentFragment::fromHtml(text).toPlainText() : text);
    }
    bool insertImage(const QString&) override { return false; }
    void takeFocus(int direction) override { setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason); }
    bool hasFocusWithin() const override { return hasFocus(); }
    void setFormattingEnabled(bool) override {}
    bool attachFormattingBar(CComposerFormattingBar*) override { return false; }
    // The wrap mode itself is the margin's state, so no separate flag has to be kept in step with
    // it.
    bool hasMargin() const override { return lineWrapMode() == QTextEdit::FixedColumnWidth; }
    void toggleEditMargin() override
    {
        if (m_html)
            return;
        if (hasMargin()) {
            setLineWrapMode(QTextEdit::WidgetWidth);
        } else {
            setLineWrapMode(QTextEdit::FixedColumnWidth);
            setLineWrapColumnOrWidth(kMarginColumns);
        }
    }

protected:
    // Tab is caught here because QWidget deals with it in event(), ahead of the key press handler.
    bool event(QEvent* e) override
    {
        // Tab leaves the body along the editor's walk instead of typing a tab.
        if (e->type() == QEvent::KeyPress && onTabOut) {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                onTabOut(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? -1 : 1);
                return true;
            }
        }
        return QTextEdit::event(e);
    }

private:
    static constexpr int kMarginColumns = 78;
    bool m_html = true;
};

}  // namespace

IAppointmentBody::Factory& IAppointmentBody::factory()
{
    // Made on first use, so a factory can be installed at any point of the program's start.
    static Factory made;
    return made;
}

IAppointmentBody* IAppointmentBody::create(QWidget* parent)
{
    // With no factory installed, or one that returns null, the plain editor is made, so the caller
    // gets a body in either case.
    if (const Factory& make = factory())
        if (IAppointmentBody* body = make(parent))
            return body;
    return new CAppointmentPlainBody(parent);
}
