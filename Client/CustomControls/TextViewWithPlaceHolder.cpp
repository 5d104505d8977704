/*
 * Paints the hint over an empty text edit instead of storing it as text, so the document stays
 * empty and the hint cannot be read back as input. Focus changes ask for a repaint because the
 * hint depends on them, and two keys are handled before the edit sees them.
 */
#include "Client/CustomControls/TextViewWithPlaceHolder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

QString TextViewWithPlaceHolder::placeHolder()
{
    return QStringLiteral("Kommentieren");
}

TextViewWithPlaceHolder::TextViewWithPlaceHolder(QWidget* parent) : QTextEdit(parent)
{
    // Pasted text loses its formatting.
    setAcceptRichText(false);
}

bool TextViewWithPlaceHolder::showsPlaceHolder() const
{
    return document()->isEmpty() && !hasFocus();
}

void TextViewWithPlaceHolder::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!showsPlaceHolder())
        return;
    // A text edit's content is drawn on its viewport, so the hint goes there too, after the base
    // class has painted the background.
    QPainter painter(viewport());
    painter.setFont(font());
    // The platform's grey.
    painter.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    const QRect area = viewport()->rect().adjusted(kPlaceHolderX, kPlaceHolderY, 0, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, placeHolder());
}

void TextViewWithPlaceHolder::focusInEvent(QFocusEvent* event)
{
    // This only schedules the painting, which runs once the focus has changed.
    viewport()->update();
    QTextEdit::focusInEvent(event);
}

void TextViewWithPlaceHolder::focusOutEvent(QFocusEvent* event)
{
    viewport()->update();
    QTextEdit::focusOutEvent(event);
}

void TextViewWithPlaceHolder::keyPressEvent(QKeyEvent* event)
{
    // The key is consumed even without a delegate, and the delegate's answer is not used.
    if (event->key() == Qt::Key_F10) {
        if (auto* d = dynamic_cast<TextViewWithPlaceHolderDelegate*>(m_Delegate.data()))
            d->textViewDoCommandBySelector(this, QStringLiteral("sendChat"));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && parentWidget()) {
        // The view that holds the text view hears Escape once; the text view has no use for it.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(parentWidget(), &copy);
        // Without this the original event would also travel up to the parent, which would then get
        // Escape twice.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
