// The viewer window's delete against the development server when the folder changed under it: the
// server gave the shown mail another place and a new mail took its old one. The shown mail goes to
// the trash; the new one stays.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientEditorViews/MessageViewer.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/SessionWorker.h"
#include "DevServer/Archives.h"
#include "Client/AccountRecords.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QString subjectOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    QString subject;
    GetSRSubjectUnicode(&r, subject);
    return subject;
}

// The subjects of the folder's records by their place.
std::map<int32_t, QString> subjects(SessionServer& s, const QString& folder)
{
    std::map<int32_t, QString> out;
    for (const auto& [recno, bytes] : s.store().records(s.store().localPath(folder).value_or(QString()), 34))
        out[recno] = subjectOf(bytes);
    return out;
}

// A new mail in the folder, and its record as the session reads it.
std::pair<int32_t, TSendRec> addReadMail(MainViewFixture& f, const QString& folder, const QString& subject)
{
    const int32_t at = f.s.addMail(folder, subject);
    TSendRec record;
    EXPECT_TRUE(f.s.account.records().getNewSysRecAbsolute(folder, 34, at, record.b.data(), uint32_t(TSendRec::kSize)));
    return {at, record};
}

}  // namespace

TEST(ViewerDeleteOnServer, TheShownMailGoesAndNotTheNewOneThatTookItsPlace)
{
    MainViewFixture f;
    f.build(2);
    const QString user = f.s.store().userFolder(SessionServer::kAnnaId);
    DevArchives::createArchive(f.s.store(), f.s.store().localPath(user).value_or(QString()), QStringLiteral("system"));
    DevArchives::createArchive(f.s.store(), f.s.store().localPath(user + QStringLiteral("system")).value_or(QString()),
                               QStringLiteral("trash"));
    const QString inbox = f.inbox();
    const QString trash = f.special(SpecialArchive::Trash);
    ASSERT_TRUE(waitFor([&] { return !f.tree().loading().isBusy(); }, 10000));
    ASSERT_TRUE(f.selectFolder(inbox));

    const auto [shownAt, shown] = addReadMail(f, inbox, QStringLiteral("Shown in the viewer"));

    CSessionWorker worker;
    worker.setSession(&f.s.account);
    MessageViewerHost host = NewMessageViewerHost(&f.s.account, &worker);
    // The main view of this test is not the application's: its commands are reached directly.
    host.deleteEntry = [&f](const QString& path, int32_t position, uint32_t flags, std::function<void(bool)> done) {
        f.view->items().deleteEntry(path, position, flags, std::move(done));
    };
    host.moveSelection = [&f](const QString& path, int32_t position, bool up, bool byView,
                              std::function<void(int32_t, QString)> done) {
        f.view->folders().moveSelectionEx(path, position, up, byView ? 1 : 0, std::move(done));
    };
    host.queryDeleteEntry = [] { return false; };
    auto* pane = new CMessageViewPreview;
    CDocumentViewer viewer(std::move(host), pane);
    viewer.openDocumentViewer(shown, 34, inbox);
    ASSERT_TRUE(waitFor([&] { return pane->isIdle() && pane->shown().subject == QStringLiteral("Shown in the viewer"); },
                        10000));

    // Meanwhile the server moved the shown mail and a new mail arrived in its old place.
    const QString local = f.s.store().localPath(inbox).value_or(QString());
    const QByteArray shownBytes = f.s.store().records(local, 34).back().second;
    const int32_t movedTo = f.s.store().writeRecord(local, 34, -1, shownBytes);
    ASSERT_GT(movedTo, shownAt);
    ASSERT_EQ(f.s.store().writeRecord(local, 34, shownAt, QByteArray()), shownAt);
    ASSERT_EQ(f.s.addMail(inbox, QStringLiteral("Arrived meanwhile")), shownAt);

    QSignalSpy done(&viewer, &CDocumentViewerBase::actionDone);
    viewer.onMessagePreviewDelete();
    ASSERT_TRUE(waitFor([&] { return !done.isEmpty(); }, 20000));

    const std::map<int32_t, QString> left = subjects(f.s, inbox);
    EXPECT_EQ(left.count(movedTo), 0u);
    ASSERT_EQ(left.count(shownAt), 1u);
    EXPECT_EQ(left.at(shownAt), QStringLiteral("Arrived meanwhile"));
    std::vector<QString> trashed;
    for (const auto& [recno, subject] : subjects(f.s, trash))
        trashed.push_back(subject);
    EXPECT_EQ(trashed, std::vector<QString>{QStringLiteral("Shown in the viewer")});
    ModalLoop::clearAnswers();
}

TEST(ViewerDeleteOnServer, AShownMailThatIsGoneDeletesNothingAndEndsTheWindow)
{
    MainViewFixture f;
    f.build(2);
    const QString inbox = f.inbox();
    ASSERT_TRUE(waitFor([&] { return !f.tree().loading().isBusy(); }, 10000));
    const auto [shownAt, shown] = addReadMail(f, inbox, QStringLiteral("Deleted elsewhere"));
    CSessionWorker worker;
    worker.setSession(&f.s.account);
    MessageViewerHost host = NewMessageViewerHost(&f.s.account, &worker);
    int deletes = 0;
    host.deleteEntry = [&deletes](const QString&, int32_t, uint32_t flags, std::function<void(bool)> done) {
        deletes += flags == 1;
        done(true);
    };
    host.queryDeleteEntry = [] { return false; };
    auto* pane = new CMessageViewPreview;
    CDocumentViewer viewer(std::move(host), pane);
    viewer.openDocumentViewer(shown, 34, inbox);
    ASSERT_TRUE(waitFor([&] { return pane->isIdle() && !pane->shown().subject.isEmpty(); }, 10000));
    // Another window deleted it, and a new mail took its place.
    const QString local = f.s.store().localPath(inbox).value_or(QString());
    f.s.store().writeRecord(local, 34, shownAt, QByteArray());
    ASSERT_EQ(f.s.addMail(inbox, QStringLiteral("Arrived meanwhile")), shownAt);

    QSignalSpy done(&viewer, &CDocumentViewerBase::actionDone);
    viewer.onMessagePreviewDelete();
    ASSERT_TRUE(waitFor([&] { return !done.isEmpty(); }, 20000));
    EXPECT_EQ(deletes, 0);
    EXPECT_FALSE(viewer.window()->isVisible());
    EXPECT_EQ(subjects(f.s, inbox).at(shownAt), QStringLiteral("Arrived meanwhile"));
}

TEST(ViewerDeleteOnServer, AnAnsweredEntryIsDeletedAlthoughItsWindowHasGone)
{
    // An invitation window deletes the answered invitation as it closes: the window, and the worker
    // it owns, are gone before the server has answered where the entry now stands.
    MainViewFixture f;
    f.build(2);
    const QString inbox = f.inbox();
    ASSERT_TRUE(waitFor([&] { return !f.tree().loading().isBusy(); }, 10000));
    const auto [shownAt, shown] = addReadMail(f, inbox, QStringLiteral("Invitation: Budget meeting"));
    auto* worker = new CSessionWorker;
    worker->setSession(&f.s.account);
    MessageViewerHost host = NewMessageViewerHost(&f.s.account, worker);
    std::vector<std::pair<int32_t, uint32_t>> deletes;
    host.deleteEntry = [&deletes](const QString&, int32_t position, uint32_t flags, std::function<void(bool)> done) {
        deletes.emplace_back(position, flags);
        done(true);
    };
    deleteShownEntryAtEnd(host, inbox, shownAt, shown, 10);
    delete worker;
    EXPECT_TRUE(waitFor([&] { return !deletes.empty(); }, 10000));
    EXPECT_EQ(deletes, (std::vector<std::pair<int32_t, uint32_t>>{{shownAt, 10u}}));
}
