#pragma once
// A text view that shows a grey hint while it is empty and has no focus. The chat view's input line:
// function key ten asks the view's delegate to send, and Escape also goes to the view that holds it.
#include <QString>
#include <QTextEdit>
#include <QPointer>

class TextViewWithPlaceHolder;

// Whoever performs the view's commands ("sendChat"). A delegate is a QObject that also derives from
// this class.
class TextViewWithPlaceHolderDelegate
{
public:
    virtual ~TextViewWithPlaceHolderDelegate() = default;
    // Whether the command was performed.
    virtual bool textViewDoCommandBySelector(TextViewWithPlaceHolder* textView, const QString& selector) = 0;
};

class TextViewWithPlaceHolder : public QTextEdit
{
    Q_OBJECT
public:
    // Shared by every view.
    static QString placeHolder();
    static constexpr int kPlaceHolderX = 5;
    static constexpr int kPlaceHolderY = 4;

    explicit TextViewWithPlaceHolder(QWidget* parent = nullptr);

    // Not owned; null sends nothing.
    void setDelegate(QObject* delegate) { m_Delegate = delegate; }
    QObject* delegate() const { return m_Delegate.data(); }
    // Whether the hint shows now.
    bool showsPlaceHolder() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QObject> m_Delegate;
};
