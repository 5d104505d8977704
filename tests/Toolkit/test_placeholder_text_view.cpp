// The chat's input line: the grey hint while it is empty and without focus, function key ten asking
// the delegate to send, and Escape reaching the view that holds it.
#include "Client/CustomControls/TextViewWithPlaceHolder.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records each command with the view that sent it and reports it as handled.
struct Sender : QObject, TextViewWithPlaceHolderDelegate
{
    QStringList commands;
    TextViewWithPlaceHolder* from = nullptr;
    bool textViewDoCommandBySelector(TextViewWithPlaceHolder* textView, const QString& selector) override
    {
        from = textView;
        commands << selector;
        return true;
    }
};

// Counts the Escape presses that reach it.
struct Holder : QWidget
{
    int escapes = 0;
    void keyPressEvent(QKeyEvent* event) override
    {
        // The comparison adds 1 or 0. The base class is not called, so the event stays accepted
        // and goes no further up.
        escapes += event->key() == Qt::Key_Escape;
    }
};

// Pixels of the hint's grey in the view's top left corner.
int hintPixels(TextViewWithPlaceHolder& view)
{
    // Grabs the viewport and not the whole view, so that the frame cannot add grey pixels of its
    // own.
    const QImage image = view.viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < std::min(image.height(), 24); ++y)
        for (int x = 0; x < std::min(image.width(), 120); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts pure greys from 61 to 199, which leaves out black text and a white ground:
            // (128, 128, 128) counts, (255, 255, 255) does not.
            n += c.red() == c.green() && c.green() == c.blue() && c.red() > 60 && c.red() < 200;
        }
    return n;
}

// Puts the view beside a line edit, so that the focus has somewhere else to go. Both are children
// of holder and are deleted with it.
struct Window
{
    Holder holder;
    TextViewWithPlaceHolder* view = new TextViewWithPlaceHolder(&holder);
    QLineEdit* other = new QLineEdit(&holder);
    Window()
    {
        view->setGeometry(0, 0, 240, 60);
        other->setGeometry(0, 70, 240, 22);
        holder.resize(240, 100);
        holder.show();
        // A widget gets the keyboard focus only in an active window, so the tests depend on this
        // and on the wait below.
        QApplication::setActiveWindow(&holder);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&holder));
    }
};

TEST(TextViewWithPlaceHolder, TheHintShowsOnlyWhileTheViewIsEmptyAndWithoutFocus)
{
    Window w;
    w.other->setFocus();
    EXPECT_TRUE(w.view->showsPlaceHolder());
    EXPECT_GT(hintPixels(*w.view), 20);
    EXPECT_EQ(TextViewWithPlaceHolder::placeHolder(), QStringLiteral("Kommentieren"));

    w.view->setFocus();
    EXPECT_FALSE(w.view->showsPlaceHolder());
    EXPECT_EQ(hintPixels(*w.view), 0);

    w.other->setFocus();
    EXPECT_TRUE(w.view->showsPlaceHolder());

    // The focus is still in the other field, so it is the text alone that hides the hint.
    w.view->setPlainText(QStringLiteral("Hallo"));
    EXPECT_FALSE(w.view->showsPlaceHolder());
}

TEST(TextViewWithPlaceHolder, FunctionKeyTenAsksTheDelegateToSendAndTypesNothing)
{
    Window w;
    Sender sender;
    w.view->setFocus();
    // Sent before the delegate is set; the list of exactly one command below shows that this press
    // is not delivered late.
    QTest::keyClick(w.view, Qt::Key_F10);  // without a delegate nothing happens
    w.view->setDelegate(&sender);
    QTest::keyClicks(w.view, QStringLiteral("hi"));
    QTest::keyClick(w.view, Qt::Key_F10);
    EXPECT_EQ(sender.commands, QStringList{QStringLiteral("sendChat")});
    EXPECT_EQ(sender.from, w.view);
    EXPECT_EQ(w.view->toPlainText(), QStringLiteral("hi"));
}

TEST(TextViewWithPlaceHolder, EscapeReachesTheHoldingViewOnce)
{
    Window w;
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_Escape);
    // Exactly 1 rules out both a view that swallows Escape and one that passes it on twice.
    EXPECT_EQ(w.holder.escapes, 1);
}

}  // namespace
