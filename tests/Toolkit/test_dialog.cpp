/*
 * Exercises CDialogBase from the outside: each dialog is built from a flag word around a HookView,
 * and its geometry, keys, buttons and way of ending are then checked. Modal tests queue an answer
 * with ModalLoop::answerNextWith before calling runModal, because runModal does not return until
 * something ends the dialog. The answer runs inside that loop, presses keys or buttons, and must
 * leave the dialog ended. HookView counts the calls to its hooks and returns what the test has
 * set, so a test can veto an ending. Frames are compared with the origin at the bottom left.
 */
#include "Client/Dialogs/Base/Dialog.h"

#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/Notification.h"
#include "Platform/BottomLeft.h"
#include "PictureFixtures.h"
#include "ProfileHome.h"
#include "StringTableFixture.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int kViewWidth = 400;
constexpr int kViewHeight = 120;

// A content view whose hooks the test controls.
class HookView : public CDialogBaseView
{
public:
    HookView() { resize(kViewWidth, kViewHeight); }
    bool onSubmit() override { ++submits; return submit; }
    bool onOK() override { ++oks; return ok; }
    bool onCancel() override { ++cancels; return cancel; }
    void viewDidChanged() override { ++changes; }
    // With all three left true nothing is vetoed; a test sets one to false to keep the dialog
    // open.
    bool submit = true, ok = true, cancel = true;
    int submits = 0, oks = 0, cancels = 0, changes = 0;
};

// The name that links registerLayout to create; both must use the same one, or create returns
// null.
const QString kLayout = QStringLiteral("TestHookView");

void registerTestLayout()
{
    CDialogBase::registerLayout(kLayout, [] {
        auto* view = new HookView;
        auto* name = new QLabel(QStringLiteral("Name"), view);
        name->setObjectName(QStringLiteral("nameLabel"));
        return view;
    });
}

std::unique_ptr<CDialogBase> makeDialog(quint32 dialogFlags, quint32 windowFlags = 0,
                                        QMap<quint32, QString> texts = {})
{
    // Registering here on each call means no test depends on another having run first.
    registerTestLayout();
    return CDialogBase::create({kLayout, dialogFlags, std::move(texts), windowFlags});
}

HookView* hooks(const CDialogBase& d)
{
    // The cast is unchecked, so call this only for dialogs whose view is a HookView, as those from
    // makeDialog are.
    return static_cast<HookView*>(d.view());
}

void sendKey(QWidget* to, int key)
{
    // sendEvent delivers synchronously, so the effect can be checked on the next line and the
    // event can live on the stack. Only Key_N carries text, as a typed letter would.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_N ? QStringLiteral("n") : QString());
    QApplication::sendEvent(to, &press);
}

// Runs the dialog modally; the window gets the key once it shows.
int runWithKey(CDialogBase& d, int key)
{
    // Queued before the run, since nothing after runModal executes until the dialog ends. Use this
    // only with a key that ends the dialog; with another key the run would go on.
    ModalLoop::answerNextWith([key](QWidget* w) { sendKey(w, key); });
    return d.runModal();
}

// The bottom-left frame of a child of the window's content.
QRect bottomLeftFrame(const CDialogBase&, const QWidget* child)
{
    // The flip needs the height of the direct parent. In a content 170 high, a view at the top
    // with height 120 has its bottom edge at 170 - 120 = 50.
    const QWidget* content = child->parentWidget();
    return BottomLeft::fromTopLeft(child->geometry(), content->height());
}

class DialogTest : public StringTableFixture
{
protected:
    void SetUp() override
    {
        useTables({{QStringLiteral("Resource"), "IDS_OK=OK\nIDS_CANCEL=Cancel\nIDS_YES=Yes\nIDS_NO=No\n"}});
    }
    void TearDown() override
    {
        // An answer still queued means that a run the test planned did not take place, and it
        // would otherwise be given to the next test's dialog.
        EXPECT_FALSE(ModalLoop::clearAnswers());
        // The hook is shared by all dialogs, and one test sets a lambda that refers to its local
        // vector; it must not outlive that test.
        CDialogBase::addDialogHook() = nullptr;
        StringTableFixture::TearDown();
    }
};

TEST_F(DialogTest, FlagWordMakesTheButtonBarAndTheWaysToEndTheDialog)
{
    const quint32 ok = DialogFlag::OK, cancel = DialogFlag::Cancel, yes = DialogFlag::Yes, no = DialogFlag::No;
    // Escape and N choose Cancel first and No second: 0xE has both and gives 2, while 0xC has only
    // No and gives 3. With no buttons Escape still gives 2, but N and Enter do nothing. Enter
    // takes the default button, and Yes gives 1 just as OK does.
    const struct
    {
        quint32 flags;
        // Index 0 is the rightmost button; the index is used below to work out the x position.
        std::vector<quint32> rightToLeft;
        quint32 defaultButton;  // 0: none
        int viewBottom;         // the view's distance to the window's bottom
        int escape, keyN, enter;  // results; 0: the key leaves the dialog open
    } rows[] = {
        {0x3, {cancel, ok}, ok, 50, 2, 2, 1},
        {0xC, {no, yes}, yes, 50, 3, 3, 1},
        {0xE, {cancel, no, yes}, yes, 50, 2, 2, 1},
        {0x10, {}, 0, 50, 2, 0, 0},
        {0x0, {}, 0, 2, 2, 0, 0},
        {0x1000, {}, 0, 22, 2, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        // One dialog serves all three key runs of its row, so this also checks that runModal can
        // be repeated and that each run replaces the previous result.
        auto d = makeDialog(r.flags);
        ASSERT_TRUE(d);
        QWidget* content = d->view()->parentWidget();
        const int w = content->width();
        EXPECT_EQ(w, kViewWidth);
        EXPECT_EQ(content->height(), kViewHeight + r.viewBottom);
        EXPECT_EQ(bottomLeftFrame(*d, d->view()), QRect(0, r.viewBottom, kViewWidth, kViewHeight));
        EXPECT_EQ(d->window()->windowTitle(), QStringLiteral("qorvel® Client"));

        // Goes through all four flags, not just those in the row, so that a button nobody asked
        // for is noticed too.
        for (quint32 flag : {ok, cancel, yes, no}) {
            const auto it = std::find(r.rightToLeft.begin(), r.rightToLeft.end(), flag);
            QAbstractButton* button = d->getButton(flag);
            if (it == r.rightToLeft.end()) {
                EXPECT_EQ(button, nullptr) << flag;
                continue;
            }
            ASSERT_NE(button, nullptr) << flag;
            // Buttons are 100 wide and touch each other, with 5 left free at the right. For 0xE at
            // width 400, Cancel is at x 295, No at 195 and Yes at 95.
            const int place = int(it - r.rightToLeft.begin());
            EXPECT_EQ(bottomLeftFrame(*d, button), QRect(w - 105 - 100 * place, 11, 100, 24)) << flag;
        }
        EXPECT_EQ(d->defaultButton(), r.defaultButton ? d->getButton(r.defaultButton) : nullptr);

        for (auto [key, expected] : {std::pair{int(Qt::Key_Escape), r.escape}, std::pair{int(Qt::Key_N), r.keyN},
                                     std::pair{int(Qt::Key_Return), r.enter}}) {
            SCOPED_TRACE(key);
            if (expected) {
                EXPECT_EQ(runWithKey(*d, key), expected);
                EXPECT_EQ(d->resultValue(), expected);
                EXPECT_FALSE(d->window()->isVisible());
            } else {
                // The key leaves the dialog open; Escape then ends it.
                ModalLoop::answerNextWith([k = key](QWidget* w) {
                    sendKey(w, k);
                    EXPECT_TRUE(ModalLoop::isRunning(w));
                    sendKey(w, Qt::Key_Escape);
                });
                EXPECT_EQ(d->runModal(), DialogResult::Cancel);
            }
        }
    }
}

TEST_F(DialogTest, ButtonsKeepTheirPlaceAtTheRightWhenTheWindowGrows)
{
    // The status label shares the 50 units of the button bar here, so the view's bottom stays at
    // 50 instead of growing by the label's height.
    auto d = makeDialog(0x3 | 0x1000, DialogWindowFlag::Resizable);
    // Building the dialog may already have changed the view's frame, so only the increase after
    // this point counts.
    const int changesBefore = hooks(*d)->changes;
    d->window()->resize(kViewWidth + 100, kViewHeight + 50 + 40);
    d->window()->show();
    ASSERT_TRUE(waitFor([&] { return d->view()->parentWidget()->width() == kViewWidth + 100; }));
    EXPECT_EQ(bottomLeftFrame(*d, d->getButton(DialogFlag::Cancel)), QRect(kViewWidth + 100 - 105, 11, 100, 24));
    // The added height goes to the view alone: 120 + 40 = 160 above an unchanged bar of 50. The
    // added width moves Cancel from x 295 to 395.
    EXPECT_EQ(bottomLeftFrame(*d, d->view()), QRect(0, 50, kViewWidth + 100, kViewHeight + 40));
    EXPECT_EQ(bottomLeftFrame(*d, d->getStatusLabel()), QRect(7, 0, kViewWidth + 100 - 10, 17));
    // The view hears that its frame changed.
    EXPECT_GT(hooks(*d)->changes, changesBefore);
    d->window()->hide();
}

TEST_F(DialogTest, TheBarLineIsPaintedUnlessTheFlagsRemoveIt)
{
    const QColor bar = QColor::fromRgbF(0.85f, 0.85f, 0.85f), line = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    for (auto [flags, lineColour] : {std::pair{0x3u, line}, std::pair{0x2003u, bar}}) {
        SCOPED_TRACE(flags);
        auto d = makeDialog(flags);
        const QImage shot = d->window()->grab().toImage();
        // For a picture 170 high, bottom-left row 49 has its upper edge at 50 and is pixel row 170
        // - 50 = 120, directly below the view. That is why 1 is added to each y before the flip.
        const int h = shot.height();
        // Bottom-left y 49 is the bar's top row; y 20 is inside the bar, left of the buttons.
        EXPECT_TRUE(colourNear(pixelAt(shot, 2, BottomLeft::toTopLeft(QPointF(2, 49 + 1), h).y()), lineColour));
        EXPECT_TRUE(colourNear(pixelAt(shot, 2, BottomLeft::toTopLeft(QPointF(2, 20 + 1), h).y()), bar));
    }
}

TEST_F(DialogTest, ButtonTextReplacesOnlyTheTitleGivenForItsFlag)
{
    // The map is keyed by flag. Cancel has no entry, so its title still comes from the IDS_CANCEL
    // string that SetUp provides.
    auto d = makeDialog(0x3, 0, {{DialogFlag::OK, QStringLiteral("Send")}});
    EXPECT_EQ(d->getButton(DialogFlag::OK)->text(), QStringLiteral("Send"));
    EXPECT_EQ(d->getButton(DialogFlag::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST_F(DialogTest, AnUnknownLayoutGivesNoDialog)
{
    EXPECT_EQ(CDialogBase::create({QStringLiteral("NoSuchLayout"), 0x3, {}, 0}), nullptr);
}

TEST_F(DialogTest, HooksDecideWhetherAButtonEndsTheDialog)
{
    // OK needs both onSubmit and onOK to agree, and a false onOK holds back Yes as well. Cancel
    // depends on onCancel.
    const struct
    {
        quint32 button;
        bool submit, ok, cancel;
        int result;  // 0: stays open
    } rows[] = {
        {DialogFlag::OK, true, true, true, 1},     {DialogFlag::OK, false, true, true, 0},
        {DialogFlag::OK, true, false, true, 0},    {DialogFlag::Yes, true, false, true, 0},
        {DialogFlag::Yes, true, true, true, 1},    {DialogFlag::Cancel, true, true, false, 0},
        {DialogFlag::Cancel, true, true, true, 2}, {DialogFlag::No, true, true, true, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.button << r.submit << r.ok << r.cancel);
        auto d = makeDialog(0xF);
        HookView* v = hooks(*d);
        v->submit = r.submit, v->ok = r.ok, v->cancel = r.cancel;
        ModalLoop::answerNextWith([&](QWidget* w) {
            // click() runs the button's handler before it returns, so the window's visibility
            // right afterwards shows whether the dialog ended.
            d->getButton(r.button)->click();
            // An ended dialog has hidden its window.
            if (w->isVisible()) {
                EXPECT_EQ(r.result, 0);
                // A vetoed dialog would keep the loop running, so it is stopped by hand. 99 is no
                // button's result and so proves that the button did not end the run.
                ModalLoop::stop(w, 99);
            }
        });
        EXPECT_EQ(d->runModal(), r.result ? r.result : 99);
    }
}

TEST_F(DialogTest, TheCloseButtonActsAsEscapeOnlyWhenTheWindowFlagsEnableIt)
{
    for (auto [windowFlags, closes] : {std::pair{0x1u, true}, std::pair{0x0u, false}}) {
        SCOPED_TRACE(windowFlags);
        auto d = makeDialog(0x10, windowFlags);
        // A structured binding cannot be captured by name in C++17, hence the copy made in the
        // capture list.
        ModalLoop::answerNextWith([&, closes = closes](QWidget* w) {
            QCloseEvent close;
            QApplication::sendEvent(w, &close);
            if (!closes) {
                EXPECT_TRUE(ModalLoop::isRunning(w));
                EXPECT_TRUE(w->isVisible());
                ModalLoop::stop(w, 99);
            }
        });
        EXPECT_EQ(d->runModal(), closes ? 2 : 99);
        // An enabled close asks onCancel once, as Escape would; a disabled one must not reach the
        // hook at all.
        EXPECT_EQ(hooks(*d)->cancels, closes ? 1 : 0);
    }
}

TEST_F(DialogTest, AModelessDialogPostsWindowFinishedOneSecondAfterItsWindowClosed)
{
    auto d = makeDialog(0x3);
    std::vector<CDialogBase*> registered;
    CDialogBase::addDialogHook() = [&](CDialogBase* dialog) { registered.push_back(dialog); };
    QObject context;
    QElapsedTimer sinceClose;
    // -1 stands for "nothing posted yet"; the waits and checks below rely on it, as an elapsed
    // time is never negative.
    qint64 postedAfter = -1;
    QObject* posted = nullptr;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [&](const BusNotification& n) {
        if (n.message() == JixMessage::WindowFinished) {
            postedAfter = sinceClose.elapsed();
            posted = n.parameterObject();
        }
    });

    d->showWindow();
    d->showWindow();  // already visible: no second registration
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered.front(), d.get());
    ASSERT_TRUE(d->isWindowVisible());

    // A vetoing onOK keeps it open, and nothing is posted.
    hooks(*d)->ok = false;
    EXPECT_FALSE(d->onButtonOk());
    EXPECT_TRUE(d->isWindowVisible());
    // Longer than the one-second delay, so a timer wrongly started by the vetoed OK would have
    // fired by now.
    spinFor(1300);
    EXPECT_EQ(postedAfter, -1);

    hooks(*d)->ok = true;
    sinceClose.start();
    d->getButton(DialogFlag::OK)->click();
    EXPECT_FALSE(d->isWindowVisible());
    EXPECT_EQ(d->resultValue(), 0);  // a modeless dialog keeps 0
    ASSERT_TRUE(waitFor([&] { return postedAfter >= 0; }, 5000));
    // Slightly less than 1000, because a coarse Qt timer may fire up to five per cent early.
    EXPECT_GE(postedAfter, 950);
    EXPECT_EQ(posted, d.get());
    // Once only.
    postedAfter = -1;
    spinFor(1200);
    EXPECT_EQ(postedAfter, -1);
}

TEST_F(DialogTest, ExternAbortOfADialogThatIsNotTheModalOneOnlyHidesIt)
{
    auto shown = makeDialog(0x3);
    auto modal = makeDialog(0x3);
    shown->showWindow();
    // The abort of the other dialog must not end this loop, so the answer has to press OK on the
    // modal dialog itself for the run to return.
    ModalLoop::answerNextWith([&](QWidget* w) {
        shown->externAbortModal(5);
        EXPECT_FALSE(shown->isWindowVisible());
        EXPECT_TRUE(ModalLoop::isRunning(w));
        modal->getButton(DialogFlag::OK)->click();
    });
    EXPECT_EQ(modal->runModal(), 1);

    // The modal dialog itself answers "aborted".
    ModalLoop::answerNextWith([&](QWidget*) { modal->externAbortModal(5); });
    // The 5 passed to externAbortModal does not come back: a run ended this way gives kAborted,
    // whereas abortModal's argument is the result itself.
    EXPECT_EQ(modal->runModal(), ModalLoop::kAborted);
    EXPECT_EQ(modal->resultValue(), ModalLoop::kAborted);
    EXPECT_FALSE(modal->window()->isVisible());
}

TEST_F(DialogTest, AnAbortBeforeTheRunEndsTheRunAsSoonAsItStarts)
{
    auto d = makeDialog(0x3);
    // No answer is queued in this test, so only the remembered abort can end the run. The first
    // run uses up the 2, and the second must return 4.
    d->abortModal(2);
    EXPECT_EQ(d->runModal(), 2);

    // From another thread, before the run.
    std::thread worker([&] { d->abortModal(4); });
    // Joining before runModal guarantees that the abort comes first; otherwise the test might
    // abort a run already under way.
    worker.join();
    EXPECT_EQ(d->runModal(), 4);
    EXPECT_FALSE(d->window()->isVisible());
}

TEST_F(DialogTest, ADialogBuiltFromAViewMovesItOnlyForAButtonBar)
{
    // A dialog built directly from a view adds no lower margin without a bar: the bottom is 0 for
    // 0x0 and 0x1000, where a registered layout gives 2 and 22. The status flag creates no label
    // here either.
    for (auto [flags, bottom] : {std::pair{0x3u, 50}, std::pair{0x0u, 0}, std::pair{0x1000u, 0}}) {
        SCOPED_TRACE(flags);
        auto* view = new HookView;
        CDialogBase d(view, flags, 0);
        EXPECT_EQ(d.view()->parentWidget()->height(), kViewHeight + bottom);
        EXPECT_EQ(bottomLeftFrame(d, view), QRect(0, bottom, kViewWidth, kViewHeight));
        EXPECT_EQ(d.getStatusLabel(), nullptr);
    }
}

}  // namespace

namespace {

class KeyDialog : public CDialogBase
{
public:
    using CDialogBase::CDialogBase;
    void windowDidBecomeKey() override { ++becameKey; }
    int becameKey = 0;
};

TEST_F(DialogTest, ADialogHearsWhenItsWindowBecomesActive)
{
    KeyDialog d(new HookView, 0x3, 0);
    // Recorded inside the run, so that an activation arriving after the dialog has ended cannot
    // satisfy the check; -1 remains if the answer never got that far.
    int duringRun = -1;
    ModalLoop::answerNextWith([&](QWidget* w) {
        ASSERT_TRUE(waitFor([&] { return d.becameKey > 0; }, 2000));
        duringRun = d.becameKey;
        sendKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(d.runModal(), 2);
    EXPECT_GE(duringRun, 1);
}

}  // namespace

namespace {

// Ends itself from onDisplay, before the modal loop runs: on the main thread or from a worker.
class QuickDialog : public CDialogBase
{
public:
    QuickDialog(bool fromWorker) : CDialogBase(new HookView, 0x3, 0), m_FromWorker(fromWorker) {}
    bool onDisplay() override
    {
        if (m_FromWorker) {
            std::thread worker([this] { externAbortModal(5); });
            // The main thread is blocked here until the worker is done, so externAbortModal must
            // not wait for the main thread to handle anything, or both would hang.
            worker.join();
        } else {
            externAbortModal(5);
        }
        return CDialogBase::onDisplay();
    }

private:
    bool m_FromWorker;
};

TEST_F(DialogTest, AnExternAbortWhileTheRunPreparesEndsTheRunAsSoonAsItStarts)
{
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker);
        QuickDialog d(fromWorker);
        // Only a run still showing its window would be ended by this answer.
        ModalLoop::answerNextWith([](QWidget* w) {
            if (w->isVisible())
                ModalLoop::stop(w, 99);
        });
        EXPECT_EQ(d.runModal(), ModalLoop::kAborted);
        EXPECT_FALSE(d.window()->isVisible());
        // The run may end without using its answer. Clearing it keeps it from the next round and
        // from the leftover check in TearDown.
        ModalLoop::clearAnswers();
    }
}

}  // namespace

namespace {

TEST_F(DialogTest, ADialogCanTakeOverAWindowMadeElsewhere)
{
    auto window = std::make_unique<CWindow>(QRect(0, 0, 50, 50));
    window->setTitle(QStringLiteral("Before"));
    // A QPointer becomes null when its widget is deleted, which is how the test sees below that
    // the dialog disposed of the replaced content.
    QPointer<QWidget> oldContent = new QWidget;
    window->setContentView(oldContent);
    // Kept for the comparison below, since the unique_ptr is empty once it has been moved into
    // create.
    CWindow* given = window.get();

    registerTestLayout();
    auto d = CDialogBase::create({kLayout, 0x3, {}, 0}, std::move(window));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->window(), given);
    EXPECT_EQ(given->windowTitle(), QStringLiteral("qorvel® Client"));
    EXPECT_TRUE(oldContent.isNull());
    // The window came in at 50 by 50; the layout decides the new size, 400 by 120 + 50 = 170.
    EXPECT_EQ(d->view()->parentWidget()->size(), QSize(kViewWidth, kViewHeight + 50));
    EXPECT_EQ(bottomLeftFrame(*d, d->getButton(DialogFlag::Cancel)), QRect(kViewWidth - 105, 11, 100, 24));
    EXPECT_EQ(runWithKey(*d, Qt::Key_Escape), 2);

    // An unknown layout still gives no dialog.
    EXPECT_EQ(CDialogBase::create({QStringLiteral("NoSuchLayout"), 0x3, {}, 0}, std::make_unique<CWindow>(QRect(0, 0, 50, 50))),
              nullptr);
}

}  // namespace
