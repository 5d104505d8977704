#include "Client/Dialogs/Base/ModalLoop.h"
#include "WaitFor.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

class ModalLoopTest : public ::testing::Test
{
protected:
    // A test that leaves an answer queued would answer the next test's run.
    void TearDown() override { EXPECT_FALSE(ModalLoop::clearAnswers()); }
};

TEST_F(ModalLoopTest, QueuedAnswerEndsTheRunOnceTheWindowShows)
{
    QWidget window;
    bool shownDuringRun = false;
    ModalLoop::answerNextWith([&](QWidget* w) {
        shownDuringRun = w == &window && w->isVisible() && ModalLoop::currentModalWindow() == &window;
        ModalLoop::stop(w, 2);
    });
    EXPECT_EQ(ModalLoop::run(&window), 2);
    EXPECT_TRUE(shownDuringRun);
    EXPECT_EQ(ModalLoop::currentModalWindow(), nullptr);
    EXPECT_FALSE(ModalLoop::isRunning(&window));
}

TEST_F(ModalLoopTest, AnEndBeforeTheRunEndsItAsSoonAsItStarts)
{
    QWidget window;
    ModalLoop::stop(&window, 3);
    EXPECT_EQ(ModalLoop::run(&window), 3);
    EXPECT_FALSE(window.isVisible());

    // The kept end is used once: the next run waits for its own end.
    ModalLoop::answerNext(1);
    EXPECT_EQ(ModalLoop::run(&window), 1);
}

TEST_F(ModalLoopTest, AnEndFromAWorkerThreadBeforeTheRunStartsIsNotLost)
{
    QWidget window;
    std::thread worker([&] { ModalLoop::stop(&window, 7); });
    worker.join();
    EXPECT_EQ(ModalLoop::run(&window), 7);
}

TEST_F(ModalLoopTest, NestedRunsEndInnermostFirstWhateverOrderTheyAreStopped)
{
    QWidget outer, inner;
    int innerCode = 0;
    QWidget* currentInside = nullptr;
    ModalLoop::answerNextWith([&](QWidget*) {
        ModalLoop::answerNextWith([&](QWidget*) {
            currentInside = ModalLoop::currentModalWindow();
            // Stopping the outer run first must not end the inner one.
            ModalLoop::stop(&outer, 5);
            QTimer::singleShot(0, [&] { ModalLoop::stop(&inner, 4); });
        });
        innerCode = ModalLoop::run(&inner);
    });
    EXPECT_EQ(ModalLoop::run(&outer), 5);
    EXPECT_EQ(innerCode, 4);
    EXPECT_EQ(currentInside, &inner);
    EXPECT_EQ(ModalLoop::currentModalWindow(), nullptr);
}

TEST_F(ModalLoopTest, AnAbortFromOutsideOnlyReachesTheCurrentModalWindow)
{
    QWidget window, other;
    ModalLoop::answerNextWith([&](QWidget*) {
        // As a timer would: abort only when the window is the current modal one.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : {&other, &window})
                if (ModalLoop::currentModalWindow() == w)
                    ModalLoop::stop(w, ModalLoop::kAborted);
        });
    });
    EXPECT_EQ(ModalLoop::run(&window), ModalLoop::kAborted);
}

TEST_F(ModalLoopTest, AWindowDestroyedDuringItsRunEndsTheRun)
{
    QPointer<QWidget> window = new QWidget;
    ModalLoop::answerNextWith([](QWidget* w) { w->deleteLater(); });
    EXPECT_EQ(ModalLoop::run(window), ModalLoop::kAborted);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ModalLoop::currentModalWindow(), nullptr);
}

TEST_F(ModalLoopTest, AnAnswerSeesACallQueuedJustBeforeTheLoopStarts)
{
    // A worker's result queued after the answer was put in place but before the run's loop first
    // looks at its queue: an answer that waits for it must get it, not time out.
    QWidget window;
    bool delivered = false;
    bool seen = false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection once;
    once = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [&] {
        QObject::disconnect(once);
        QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    ModalLoop::answerNextWith([&](QWidget* w) {
        seen = waitFor([&] { return delivered; }, 2000);
        ModalLoop::stop(w, 1);
    });
    EXPECT_EQ(ModalLoop::run(&window), 1);
    QObject::disconnect(once);
    EXPECT_TRUE(seen);
}

}  // namespace
