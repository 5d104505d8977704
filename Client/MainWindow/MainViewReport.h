#pragma once
// What the client program reports of its main window for scripts and benchmarks: when the first screen
// of the message list's rows is drawn (every row the list shows loaded when it paints), the subjects
// the list shows and the subject of the item in the reading pane.
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>

class IMainView;

// The subjects of the rows the main view's message list shows, in order (loaded rows only).
QStringList MainViewShownSubjects(IMainView* view);
// The subject the reading pane shows; empty while it shows nothing or is still reading.
QString MainViewPreviewSubject(IMainView* view);
// Whether the reading pane has finished reading what it was last given.
bool MainViewPreviewIdle(IMainView* view);

// Watches the paints of the main view's message list and tells once when a paint drew a screen of
// loaded rows (at least one).
class FirstRowsProbe : public QObject
{
    Q_OBJECT
public:
    explicit FirstRowsProbe(std::function<IMainView*()> view, QObject* parent = nullptr);
    bool done() const { return m_done; }

Q_SIGNALS:
    void firstRowsDrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    std::function<IMainView*()> m_view;
    bool m_done = false;
    bool m_checkQueued = false;
};
