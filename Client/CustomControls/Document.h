#pragma once
// The base of every document window (editor, viewer, appointment and task windows): owns its window
// and its numbered timers, and announces its end on the internal bus one second after its window
// closed, like a modeless dialog.
//
// Lifetime: whoever opens a document keeps it (a strong reference in its list of open documents)
// until "$JIXINTERNAL$" message 5 arrives with the document as parameter, and then releases it with
// deleteLater(), never directly: the message is posted from inside the document's own timer.
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class CTimerController;
class CWindow;

class CDocument : public QObject
{
    Q_OBJECT
public:
    // Timer that ends the document after its window closed.
    static constexpr quint32 kFinishTimer = 1000;
    static constexpr double kFinishDelaySeconds = 1.0;

    // No window yet: initializeWindow() makes it.
    explicit CDocument(QObject* parent = nullptr);
    ~CDocument() override;

    // A new window (the previous one is released): content (250, 250, 800, 450) in bottom-left
    // screen terms, titled with IDS_NEW_MAIL, at least 600 x 450, a CWindowContentView as content.
    // Subclasses then build their toolbar and view, restore their frame by name and show the window.
    virtual void initializeWindow();
    CWindow* window() const;
    // Where the subclass lays out its views, in the content view's coordinates.
    QRect contentRect() const;

    // Closes the window and posts message 5; an override ends by calling this or by posting 5 itself.
    virtual void finalizeDocument();
    // Asked before the window closes; answering false keeps it open.
    virtual bool windowShouldClose();
    // At the program's end: with `ask` the question closing the window asks, else no question and
    // what the user would keep is kept (a composer's draft). `done` gets whether the document went,
    // once it went or stays; it may come later (after a save).
    virtual void closeAtEnd(bool ask, std::function<void(bool closed)> done);
    virtual void reinitializeToolbar();

protected:
    virtual void onTimer(quint32 timerNumber);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillClose();
    void detachFromWindow();

    std::unique_ptr<CWindow> m_Window;
    std::unique_ptr<CTimerController> m_TimerController;
    bool m_Finalized = false;
};
