#pragma once
// The fax program started as the printer daemon starts it, logging on to a test's development server:
// with its own send dialog, or with a dialog that only records what it was given; and the answers to
// the message boxes it asks.
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "PelquinSendora/AppDelegate.h"
#include "PelquinSendora/SendFaxDialog.h"
#include "SendoraFixture.h"

#include <QLabel>

// What the send dialog was given, each time one was made.
struct DialogLog
{
    int made = 0;
    bool withJob = false;
    QString jobPath;
    QStringList pages;
};

struct RecordingDialog : ISendFaxDialog
{
    bool present() override { return true; }
};

struct Sendora
{
    enum class Dialog { Recorded, Real };

    FaxServer& server;
    DialogLog dialogs;
    std::unique_ptr<AppDelegate> app;

    Sendora(FaxServer& server, const QString& list, Dialog dialog = Dialog::Recorded) : server(server)
    {
        QStringList arguments{QStringLiteral("/usr/bin/pelquin-sendora")};
        if (!list.isEmpty())
            arguments += list;
        app = std::make_unique<AppDelegate>(arguments);
        CServerBroadcastSearch::Options search;
        search.address = QStringLiteral("127.0.0.1");
        search.port = server.s.ts.server().discoveryPort();
        app->setDiscoveryOptions(search);
        app->setDiscoveryWaitMs(300);
        app->setDefaultServerPort(server.s.ts.port());
        if (dialog == Dialog::Recorded)
            app->setSendFaxDialogFactory([this](CAccount&, const PrintJob* job) {
                ++dialogs.made;
                dialogs.withJob = job != nullptr;
                dialogs.jobPath = job ? job->path : QString();
                dialogs.pages = job ? job->pictureList : QStringList();
                return std::make_unique<RecordingDialog>();
            });
        app->applicationWillFinishLaunching();
    }
    ~Sendora()
    {
        app.reset();
        ModalLoop::clearAnswers();
    }

    // The program's own send dialog, once it is shown.
    SendFaxDialog* dialog() const { return dynamic_cast<SendFaxDialog*>(app->getMainView()); }
};

// Answers the next message box with the code (OK is also Yes) and keeps its text.
inline void answerBox(QString* text, QImage* picture = nullptr, int code = DialogResult::OK)
{
    ModalLoop::answerNextWith([text, picture, code](QWidget* window) {
        if (const auto* view = window->findChild<CMessageBoxView*>(); view && text)
            *text = view->textView()->text();
        if (picture)
            *picture = window->grab().toImage();
        ModalLoop::stop(window, code);
    });
}
