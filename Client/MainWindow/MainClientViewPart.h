#pragma once
// What the parts of the main view (its layout, folders, item commands, other commands and events)
// share: the view that owns them and coordinates them, through which they reach each other, the
// session, the steps of the commands that wait for the server, the timers and the panes.
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/MainWindow/ServerSteps.h"

#include <QObject>

#include <vector>

class CAccount;
class CMainClientSubViewContent;
class CMainClientSubViewNavigator;
class CMainClientSubViewRightPane;
class CMainClientView;
class CMainClientViewCommands;
class CMainClientViewEvents;
class CMainClientViewFolders;
class CMainClientViewItems;
class CMainClientViewLayout;
class CSessionWorker;
class CTimerController;

class CMainClientViewPart : public QObject
{
public:
    explicit CMainClientViewPart(CMainClientView& view) : m_view(view) {}

protected:
    using Command = ServerSteps::Command;
    template <class T = void>
    using Task = ServerSteps::Task<T>;
    using Rows = std::vector<MessageRowPtr>;

    CMainClientView& view() const { return m_view; }
    CAccount* session() const;
    ServerSteps::Runner& steps() const;
    CSessionWorker* worker() const;
    CTimerController& timers() const;
    CMainClientViewLayout& layout() const;
    CMainClientViewFolders& folders() const;
    CMainClientViewItems& items() const;
    CMainClientViewCommands& commands() const;
    CMainClientViewEvents& events() const;
    CMainClientSubViewRightPane* rightPane() const;
    CMainClientSubViewNavigator* navigator() const;
    CMainClientSubViewContent* content() const;

private:
    CMainClientView& m_view;
};
