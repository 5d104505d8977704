/*
 * Edits or shows plain text, optionally wrapped at a margin counted in characters. The margin
 * lives in m_charsPerLine and in two profile values: CharsPerLine is the current one, with -1 for
 * none, and SavedCharsPerLine remembers the last one in use so that it can be switched on again.
 * displayMarginDelimiter() moves between these states, applyMarginWidth() turns the count into a
 * pixel wrap width, and paintEvent() draws the line there. Typed and pasted text first passes
 * mayChange(), which asks the delegate.
 */
#include "Client/ClientContentViews/ContentEditorTextView.h"

#include "Client/ClientContentViews/MessageEditActions.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr char kSettings[] = "MessageEditor\\Settings";
constexpr char kFormatting[] = "MessageEditor\\Formatting";
constexpr int kDefaultMargin = 78;

}  // namespace

CContentEditorTextView::CContentEditorTextView(bool editable, QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setReadOnly(!editable);
    m_charsPerLine = GetProfileInt32(kFormatting, "CharsPerLine", -1);
    m_lineVisible = GetProfileInt32(kFormatting, "MarginLineVis", 1) != 0;
    setContinuousSpellCheckingEnabled(GetProfileInt32(kSettings, "SplUnderline", 1) != 0);
    setGrammarCheckingEnabled(GetProfileInt32(kSettings, "SplWordReplacement", 0) != 0);
    setAutomaticSpellingCorrectionEnabled(GetProfileInt32(kSettings, "SplAutoCorrect", 0) != 0);
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (m_delegate)
            m_delegate->contentEditorWebViewDidChange();
    });
    // A read-only view keeps its margin count but is not wrapped at it; setEditable(true) applies
    // the margin later.
    if (m_charsPerLine > 0 && editable)
        displayMarginDelimiter(true);
}

CContentEditorTextView::~CContentEditorTextView()
{
    if (m_saveSettings) {
        WriteProfileInt32(kFormatting, "CharsPerLine", m_charsPerLine);
        // -1 must not overwrite the saved margin, or switching the margin on again would have no
        // earlier value to return to.
        if (m_charsPerLine != -1)
            WriteProfileInt32(kFormatting, "SavedCharsPerLine", m_charsPerLine);
    }
}

// A plain-text editor has no spelling engine of its own; the choices are kept for the HTML editor
// and the next editor.
void CContentEditorTextView::setContinuousSpellCheckingEnabled(bool on)
{
    m_spellUnderline = on;
    WriteProfileInt32(kSettings, "SplUnderline", on ? 1 : 0);
}

void CContentEditorTextView::setGrammarCheckingEnabled(bool on) { WriteProfileInt32(kSettings, "SplWordReplacement", on ? 1 : 0); }

void CContentEditorTextView::setAutomaticSpellingCorrectionEnabled(bool on)
{
    WriteProfileInt32(kSettings, "SplAutoCorrect", on ? 1 : 0);
}

void CContentEditorTextView::setEditable(bool editable)
{
    setReadOnly(!editable);
    if (editable && m_charsPerLine > 0)
        displayMarginDelimiter(true);
    viewport()->update();
}

// The advance of "x" stands for every character, with the space and then the font's widest
// character as fallbacks when it is zero. The point size is added as slack: 78 characters of 10
// pixels in a 12 point font give 780 + 12 = 792.
int CContentEditorTextView::calcTextViewWidth(const QFont& font, int characters)
{
    const QFontMetricsF metrics(font);
    qreal width = metrics.horizontalAdvance(QLatin1Char('x'));
    if (width <= 0)
        width = metrics.horizontalAdvance(QLatin1Char(' '));
    if (width <= 0)
        width = metrics.maxWidth();
    return int(std::ceil(characters * width)) + int(std::lround(QFontInfo(font).pointSizeF()));
}

void CContentEditorTextView::applyMarginWidth()
{
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(calcTextViewWidth(font(), m_charsPerLine));
}

void CContentEditorTextView::displayMarginDelimiter(bool on)
{
    if (on) {
        // The current margin wins, then the saved one, then kDefaultMargin. A stored 0 passes the
        // -1 test but sets no wrap width.
        m_charsPerLine = GetProfileInt32(kFormatting, "CharsPerLine", -1);
        if (m_charsPerLine == -1)
            m_charsPerLine = GetProfileInt32(kFormatting, "SavedCharsPerLine", kDefaultMargin);
        if (m_charsPerLine > 0)
            applyMarginWidth();
    } else {
        // The count has to be saved before the next step resets it to -1.
        if (m_charsPerLine != -1 && m_saveSettings)
            WriteProfileInt32(kFormatting, "SavedCharsPerLine", m_charsPerLine);
        m_charsPerLine = -1;
        if (m_saveSettings)
            WriteProfileInt32(kFormatting, "CharsPerLine", -1);
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
    viewport()->update();
}

bool CContentEditorTextView::setEditorFont(const QFont& font)
{
    // The wrap width is measured from one character, so it matches a character count only in a
    // fixed-pitch font. A read-only view accepts proportional fonts even with a margin.
    if (m_charsPerLine > 0 && isEditable() && !QFontInfo(font).fixedPitch())
        return false;
    setFont(font);
    // The wrap width is in pixels and has to be computed again for the new font.
    if (m_charsPerLine > 0)
        applyMarginWidth();
    viewport()->update();
    return true;
}

QString CContentEditorTextView::getMarginDelimiterStr() const
{
    QString out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        // A block that has not been laid out has no lines to split at, so its text goes out whole.
        if (!layout || layout->lineCount() == 0) {
            out += text + QLatin1Char('\n');
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            out += text.mid(line.textStart(), line.textLength()) + QLatin1Char('\n');
        }
    }
    return out.isEmpty() ? QStringLiteral("\n") : out;
}

// Without a delegate the answer is false, and an editable view then takes neither typed nor pasted
// text.
bool CContentEditorTextView::mayChange() { return m_delegate && m_delegate->onModified(); }

bool CContentEditorTextView::focusNextPrevChild(bool next)
{
    // Tab belongs to the text unless the owner moves the focus itself (keyPressEvent asks it).
    if (isEditable())
        return false;
    return QTextEdit::focusNextPrevChild(next);
}

void CContentEditorTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_I && event->modifiers() == Qt::ControlModifier) {
        if (m_delegate)
            m_delegate->onMessageEditorCheckKeyDown(event);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // When the view is itself the top-level window, Escape is swallowed and closes nothing.
        if (QWidget* w = window(); w && w != this)
            w->close();
        event->accept();
        return;
    }
    if (isEditable() && event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && m_delegate) {
        // No answer from the delegate counts as false, and the Tab then goes on as text.
        if (m_delegate->onMessageEditorChangeKeyView().value_or(false)) {
            event->accept();
            return;
        }
    }
    // Keys without text, such as the arrows, skip the question because they change nothing.
    if (isEditable() && !event->text().isEmpty() && !mayChange()) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CContentEditorTextView::insertFromMimeData(const QMimeData* source)
{
    if (mayChange())
        QTextEdit::insertFromMimeData(source);
}

void CContentEditorTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (m_charsPerLine <= 0 || !isEditable() || !m_lineVisible)
        return;
    // Document coordinates become viewport coordinates: a wrap width of 792, a document margin of
    // 4 and a scroll offset of 100 put the line at 792 - 1 - 100 + 4 = 695.
    const int x = lineWrapColumnOrWidth() - 1 - horizontalScrollBar()->value() + int(document()->documentMargin());
    const QRect line(x, 0, 1, viewport()->height());
    if (!line.intersects(event->rect()))
        return;
    QPainter painter(viewport());
    painter.fillRect(line, QColor(192, 192, 192, 255));
}
