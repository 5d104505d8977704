#pragma once
// The program's end: the open documents and chat windows are asked in turn, then every worker stops
// in order and the event loop ends.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class CApplicationDelegate;
class CDocument;
class QTimer;
class QWidget;

class CApplicationEnd : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUnaskedEndLimitMs = 10000;

    // The session, the services, the window and the documents are the delegate's.
    explicit CApplicationEnd(CApplicationDelegate& app);
    ~CApplicationEnd() override;

    // Asks every open document (its close question) and then every chat window in turn, stores the
    // layouts, stops every worker in order and ends the event loop with the status. True when the
    // program ended now; false when one refused (the first refusal keeps the rest) or a document is
    // still saving what the user chose to keep: the end follows once it went.
    bool requestTerminate(int status = 0);
    // Ends the program's event loop with the status. Test programs run no such loop and put a stand-in
    // here: an ended loop that never ran makes every later nested loop of the thread return at once.
    static void exitProgram(int status);
    static void setExitAction(std::function<void(int status)> action);
    // The end without questions (a termination signal, the desktop session's end): changed documents
    // are kept as their close would keep them (a composer's draft saved) and the program ends, also
    // when one fails, at most kUnaskedEndLimitMs later.
    void terminateWithoutQuestions();
    // Termination signals and the desktop session's end lead to terminateWithoutQuestions on this
    // thread, while the delegate lives.
    void installEndSignals();
    // Closing the window asks the program to end; a refusal keeps the window open.
    void endWhenClosed(QWidget& window);
    // The program is asked to end; the event loop ends later (from any thread).
    void onTerminate();
    bool isTerminated() const { return m_terminated; }
    // An end is on its way (documents asked or saving).
    bool isEnding() const { return m_ending; }
    // Stops every worker, the session and the API layer, without questions.
    void applicationWillTerminate();

private:
    bool applicationShouldTerminate();
    // Asks the open documents in turn; true once none is left, false when one refused or answers later.
    bool askDocuments();
    void documentAnswered(quint64 step, bool closed);
    void windowFinished(QObject* window);
    bool finishEnd();
    void cancelEnd();

    CApplicationDelegate& m_app;
    bool m_terminated = false;
    bool m_ending = false;
    bool m_endUnasked = false;
    int m_exitStatus = 0;
    // Each question of an end has its number: a late answer to an older one is dropped.
    quint64 m_endStep = 0;
    QPointer<QObject> m_endWaitingFor;
    bool m_endStepAsked = false;
    std::vector<QPointer<QObject>> m_endAsked;
    QTimer* m_endLimit = nullptr;
    std::unique_ptr<QObject> m_endSignals;
};
