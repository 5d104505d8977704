/*
 * Checks the life of a CDocument's window: how it is set up, which keys close it, and the
 * WindowFinished message that follows. An ordinary close hides the window and posts about a second
 * later, while finalizeDocument posts at once. FinishedDocuments plays the owner, noting each
 * message and asking for the sender's deletion, so it has to exist before a window closes. For
 * that reason documents that will announce their end are made with new, and those on the stack are
 * ones that must stay silent.
 */
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Document.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/StringCategories.h"
#include "WaitFor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The documents that announced their end, as the application's list of open documents sees them:
// each one is released with deleteLater when its message arrives.
struct FinishedDocuments
{
    QObject context;
    // This vector, addresses and after grow together, one entry per message. The QPointers become
    // null once a document is deleted, so the plain addresses are kept for comparing afterwards;
    // they must not be dereferenced.
    std::vector<QPointer<QObject>> finished;
    std::vector<const void*> addresses;
    std::vector<qint64> after;
    QElapsedTimer clock;

    FinishedDocuments()
    {
        clock.start();
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [this](const BusNotification& n) {
            if (n.message() != JixMessage::WindowFinished)
                return;
            finished.emplace_back(n.parameterObject());
            addresses.push_back(n.parameterObject());
            after.push_back(clock.elapsed());
            // deleteLater only queues the deletion, so the document remains valid while the
            // message is still being delivered.
            if (QObject* document = n.parameterObject())
                document->deleteLater();
        });
    }
};

// Stands for a document that vetoes its close, so neither a hidden window nor a message may
// follow.
class RefusingDocument : public CDocument
{
public:
    bool windowShouldClose() override { return false; }
};

void pressEscape(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST(Document, WindowStartsWithItsFrameTitleAndContent)
{
    CDocument document;
    EXPECT_EQ(document.window(), nullptr);
    document.initializeWindow();
    CWindow* window = document.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->frameBottomLeft(), QRect(250, 250, 800, 450));
    EXPECT_EQ(window->windowTitle(), StringCustom::newWithResourceKey(QStringLiteral("IDS_NEW_MAIL")));
    // If the string were missing, a lookup that falls back to the key would still pass the
    // comparison above; this line rules that out.
    EXPECT_NE(window->windowTitle(), QStringLiteral("IDS_NEW_MAIL"));
    EXPECT_EQ(window->minimumSize(), QSize(600, 450));
    ASSERT_NE(qobject_cast<CWindowContentView*>(window->contentView()), nullptr);
    // The content begins 4 above the bottom edge and fills the rest of the frame: 450 - 4 = 446.
    EXPECT_EQ(document.contentRect(), QRect(0, 4, 800, 446));
}

TEST(Document, EscapeClosesTheWindowAndMessage5FollowsOneSecondLater)
{
    FinishedDocuments observer;
    QPointer<CDocument> document = new CDocument;
    // Noted now, because the document will be gone and the QPointer null by the end of the test.
    const void* address = document.data();
    document->initializeWindow();
    document->window()->show();

    const qint64 closedAt = observer.clock.elapsed();
    pressEscape(document->window()->contentView());
    // The window can still be reached through the document, since its release waits for the
    // message a second later.
    EXPECT_FALSE(document->window()->isVisible());

    spinFor(700);
    // At 700 ms the message must not have come yet. Together with the bounds below this shows a
    // real delay and not an immediate post.
    EXPECT_TRUE(observer.finished.empty());
    ASSERT_TRUE(waitFor([&] { return !observer.finished.empty(); }, 3000));
    EXPECT_GE(observer.after.front() - closedAt, 950);
    EXPECT_LT(observer.after.front() - closedAt, 2500);
    EXPECT_EQ(observer.addresses, std::vector<const void*>{address});
    // The owner released it on the message.
    EXPECT_TRUE(waitFor([&] { return document.isNull(); }, 2000));
    spinFor(300);
    EXPECT_EQ(observer.finished.size(), 1u);
}

TEST(Document, ARefusedCloseKeepsTheWindowAndPostsNothing)
{
    FinishedDocuments observer;
    RefusingDocument document;
    document.initializeWindow();
    document.window()->show();
    pressEscape(document.window()->contentView());
    EXPECT_TRUE(document.window()->isVisible());
    spinFor(1300);
    EXPECT_TRUE(observer.finished.empty());
}

// A key that the focused view does not take, or a key with nothing focused, reaches the window:
// Escape and Control+W close it, other keys do not; a refused close keeps it.
TEST(Document, EscapeAndControlWCloseTheWindowWhereverTheFocusIs)
{
    const struct
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool focusedChild;
        bool closes;
    } cases[] = {
        {"Escape to the window", Qt::Key_Escape, Qt::NoModifier, false, true},
        {"Control+W to the window", Qt::Key_W, Qt::ControlModifier, false, true},
        {"Control+W from a focused field", Qt::Key_W, Qt::ControlModifier, true, true},
        {"Escape from a focused field", Qt::Key_Escape, Qt::NoModifier, true, true},
        {"W alone", Qt::Key_W, Qt::NoModifier, false, false},
        {"Shift+Escape", Qt::Key_Escape, Qt::ShiftModifier, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FinishedDocuments observer;
        // On the heap because the observer calls deleteLater on it when the message arrives.
        auto* document = new CDocument;
        document->initializeWindow();
        CWindow* window = document->window();
        auto* field = new QWidget(window->contentView());
        // A plain QWidget accepts no focus by default. It also ignores key presses, so Qt passes
        // them on to the parents, which is the route the focused cases test.
        field->setFocusPolicy(Qt::StrongFocus);
        window->show();
        QWidget* target = window;
        if (c.focusedChild) {
            field->setFocus();
            target = field;
        }
        QTest::keyClick(target, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(!window->isVisible(), c.closes);
        // An open window would never post, so finalizing it makes the message come and lets the
        // observer release this document as well.
        if (!c.closes)
            document->finalizeDocument();
        ASSERT_TRUE(waitFor([&] { return !observer.finished.empty(); }, 3000));
    }
    FinishedDocuments observer;
    RefusingDocument refusing;
    refusing.initializeWindow();
    refusing.window()->show();
    QTest::keyClick(refusing.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(refusing.window()->isVisible());
}

TEST(Document, ADocumentReleasedBeforeItsTimerPostsNothing)
{
    FinishedDocuments observer;
    {
        // The inner block destroys the document right after close() has started its delay, and the
        // wait that follows is long enough for a surviving timer to show itself.
        CDocument document;
        document.initializeWindow();
        document.window()->show();
        document.window()->close();
    }
    spinFor(1300);
    EXPECT_TRUE(observer.finished.empty());
}

TEST(Document, FinalizeClosesTheWindowAndPostsAtOnce)
{
    FinishedDocuments observer;
    QPointer<CDocument> document = new CDocument;
    document->initializeWindow();
    document->window()->show();
    document->finalizeDocument();
    EXPECT_FALSE(document->window()->isVisible());
    // Checked without any wait: finalizeDocument must have posted before it returned.
    ASSERT_EQ(observer.finished.size(), 1u);
    // The pointer is not null yet, as the deletion has only been queued.
    EXPECT_EQ(observer.finished.front().data(), document.data());
    // Closing the window here must not start the one-second timer again. The release was asked for
    // outside any event loop, so it is carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(document.isNull());
    spinFor(1300);
    EXPECT_EQ(observer.finished.size(), 1u);
}

}  // namespace
