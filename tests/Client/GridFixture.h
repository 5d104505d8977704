/*
 * Builds a message list over a folder of generated mails on a development server and counts what
 * the list asks for. The constructor logs on, makes the folder, wraps two of the server's handlers
 * with counting ones and then creates the grid, so that even its first requests are counted. The
 * folder is not shown until open() is called, which waits for the first screen of rows. Tests then
 * scroll, read columns and compare the counters, while a model tester checks the grid's model
 * throughout.
 */
#pragma once
// A logged-on session with a folder of mails on the development server, a fresh preference store
// for the column sets, and a message list showing the folder; the server's answers to the list's
// requests are counted (record-number pages, row-information requests and their positions).
#include "AccountFixture.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridRequests.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "DevServer/DemoData.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractItemModelTester>

#include <atomic>
#include <mutex>

// Members are destroyed in reverse order, so the tester goes before the grid whose model it
// watches, and the grid before the session and the profile store it uses.
struct GridFixture
{
    ProfileHome home;
    SessionServer s;
    QString folder;
    std::unique_ptr<CMessageGrid> grid;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // This counter is atomic and rowRequests is guarded by the lock, so the handlers may count on
    // a thread other than the test's.
    std::atomic<int> numberPages{0};
    std::mutex lock;
    std::vector<int> rowRequests;  // positions per row-information request

    explicit GridFixture(int records = 300)
    {
        EXPECT_TRUE(s.logon());
        InitializeMessageGridHeaderInformations();
        QString error;
        folder = makeBigFolder(s.ts.server(), s.ts.server().config().users.front(), records, &error).value_or(QString());
        EXPECT_FALSE(folder.isEmpty()) << qPrintable(error);
        DevServer& server = s.ts.server();
        // The present handler is fetched before it is replaced, because the new one counts and
        // then passes the request on. Without that call the list would get no answer.
        const DevServer::Handler numbers = server.handlerFor(op::RecordNumbers);
        server.registerHandler(op::RecordNumbers, [this, numbers](DevSession& session, TRequestPacket& request) {
            if (request.FuncNr() == 34)
                ++numberPages;
            numbers(session, request);
        });
        const DevServer::Handler rows = server.handlerFor(op::ShowRecInfo);
        server.registerHandler(op::ShowRecInfo, [this, rows](DevSession& session, TRequestPacket& request) {
            if (request.FuncNr() == 34) {
                // Path, NUL, the field bytes' count, the fields, the position count.
                const uint8_t* d = request.Data();
                const size_t path = qstrnlen(reinterpret_cast<const char*>(d), TRequestPacket::kDataSize);
                // With a path of 10 bytes the NUL is at 10 and the field count at 11. With 3
                // fields these fill 12 to 14, and the position count is at 10 + 2 + 3 = 15.
                const size_t fields = d[path + 1];
                // The guard ends with this block, so the lock is not held while the wrapped
                // handler answers.
                std::lock_guard guard(lock);
                rowRequests.push_back(d[path + 2 + fields]);
            }
            rows(session, request);
        });
        grid = std::make_unique<CMessageGrid>();
        grid->setSession(&s.account);
        MessageListSettings settings;
        settings.userId = s.account.getUserID();
        grid->setSettings(settings);
        tester = std::make_unique<QAbstractItemModelTester>(grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // By default the tester calls fetchMore itself; those calls could add requests that the
        // list did not make and so distort the counts.
        tester->setUseFetchMore(false);
        // A fixed size keeps the number of rows on the first screen, and with it the requests, the
        // same from run to run.
        grid->resize(700, 420);
        grid->show();
    }

    CMessageGridModel& model() { return *grid->gridModel(); }

    CArchiveTreeCtrlData node(const QString& path) const
    {
        CArchiveTreeCtrlData d;
        d.setArchivePath(path);
        return d;
    }

    // Opens the folder and waits for its first screen of rows.
    bool open(uint32_t displayType = 0)
    {
        grid->setArchive(node(folder), 0, displayType);
        return waitFor([&] { return model().isOpened() && firstScreenLoaded(); }, 10000);
    }

    bool firstScreenLoaded()
    {
        const int first = grid->rowAt(0);
        int last = grid->rowAt(grid->viewport()->height() - 1);
        // rowAt gives -1 below the last row, which happens when the rows do not fill the viewport;
        // the screen then ends with the last row of the model.
        if (last < 0)
            last = model().rowCount() - 1;
        if (first < 0)
            return model().rowCount() == 0 && model().isOpened();
        for (int i = first; i <= last; ++i)
            if (!model().rowAt(i)->isLoaded())
                return false;
        return true;
    }

    std::vector<int> requests()
    {
        std::lock_guard guard(lock);
        return rowRequests;
    }

    // Scrolls to the end until every record number is known.
    bool scrollToEnd()
    {
        // Scrolls again at each try, because the end moves down while further record numbers come
        // in.
        return waitFor(
            [&] {
                grid->scrollToBottom();
                return model().allNumbersKnown() && firstScreenLoaded();
            },
            20000);
    }

    int columnOf(int32_t subItem)
    {
        const auto& columns = model().columns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].subItem == subItem)
                return int(i);
        return -1;
    }

    QStringList texts(uint32_t column)
    {
        QStringList out;
        for (const auto& row : model().shownRows())
            out << row->getText(column);
        return out;
    }
};
