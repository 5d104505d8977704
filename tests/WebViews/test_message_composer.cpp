// The composer against the development server, with typed input: Anna writes to Bernd with one
// attachment and sends; the job and Bernd's in-box hold it; Bernd replies from his in-box, and the
// message he answered is marked replied only then. A send the server refuses keeps the composer.
#include "Client/AccountFixture.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/MessageViewEditor.h"
#include "DevServer/PropertyFiles.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

void keep(QWidget& w, const QString& name)
{
    const QString dir = QStringLiteral(QORVEL_ARTEFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

// A composer window of the session, its body loaded.
struct Composer
{
    explicit Composer(CAccount& session) : view(&session, false)
    {
        QObject::connect(&view, &CMessageViewEditor::contentReady, [this] { ready = true; });
        QObject::connect(&view, &CMessageViewEditor::workEnded, [this](bool ok, const QString& why) {
            ended = ok;
            reason = why;
        });
        view.resize(900, 680);
        view.show();
    }
    void waitReady() { ASSERT_TRUE(waitFor([this] { return ready; }, 20000)); }
    void type(QWidget* into, const QString& text)
    {
        into->setFocus();
        QTest::keyClicks(into, text);
    }
    void typeBody(const QString& text)
    {
        CContentEditorWebView* web = view.editorView()->webView();
        web->setFocus();
        QWidget* keys = web->focusProxy() ? web->focusProxy() : web;
        QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
        spinFor(200);
        QTest::keyClicks(keys, text);
        ASSERT_TRUE(waitFor([&] { return body().contains(text); }, 10000)) << body().toStdString();
    }
    QString body()
    {
        std::optional<QString> text;
        view.editorView()->getPlainText([&text](const QString& t) { text = t; });
        waitFor([&] { return text.has_value(); }, 10000);
        return text.value_or(QString());
    }
    QLineEdit* recipientEditor(int tag)
    {
        auto* field = qobject_cast<CContactTokenField*>(view.detailView()->recipientField(tag)->tokenField()->widget());
        return field ? field->editor() : nullptr;
    }
    CMessageViewEditor view;
    bool ready = false;
    std::optional<bool> ended;
    QString reason;
};

// Presses OK on the reply question once it shows.
void answerReplyQuestion()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->isModal())
                continue;
            for (QPushButton* button : w->findChildren<QPushButton*>())
                if (button->isDefault() && button->isEnabled()) {
                    timer->deleteLater();
                    button->click();
                    return;
                }
        }
    });
    timer->start(50);
}

struct Delivered
{
    TSendRec record;
    QString archive;
};

std::optional<Delivered> inBoxItem(SessionServer& s, int32_t userId)
{
    for (const DevReceivedJob& job : s.ts.server().receivedJobs())
        for (const DevDeliveredItem& item : job.delivered)
            if (item.place == DevDeliveredItem::Place::InBox && item.userId == userId) {
                const auto bytes = s.store().readRecord(s.store().localPath(item.archive).value_or(QString()), 34, item.recno);
                if (!bytes || bytes->size() < qsizetype(TSendRec::kSize))
                    return std::nullopt;
                Delivered d;
                std::memcpy(d.record.bytes(), bytes->constData(), TSendRec::kSize);
                d.archive = item.archive;
                return d;
            }
    return std::nullopt;
}

}  // namespace

TEST(ComposerWeb, AnnaWritesToBerndWhoRepliesAndTheOriginalIsMarkedReplied)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CEditContactView::tokenFieldFactory() = [&s](QWidget* parent) -> IContactTokenField* {
        auto* field = new CContactTokenField(parent);
        field->setAccount(&s.account);
        return field;
    };
    const QString bernd = s.ts.server().config().mailOf(s.ts.server().config().users[1]);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("messdaten.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Tag;Wert\n1;42\n");
    }

    {
        Composer anna(s.account);
        anna.view.startEditorNew();
        anna.waitReady();
        QLineEdit* to = anna.recipientEditor(DetailViewTag::To);
        ASSERT_NE(to, nullptr);
        anna.type(to, bernd + QLatin1Char(';'));
        ASSERT_TRUE(waitFor([&] { return anna.view.detailView()->recipientField(DetailViewTag::To)->getContactsCount() == 1; }, 10000));
        anna.type(anna.view.detailView()->subjectBox()->lineEdit(), QStringLiteral("Messdaten"));
        anna.typeBody(QStringLiteral("Hallo Bernd, die Daten im Anhang."));
        anna.view.addAttachmentFiles({file});
        EXPECT_EQ(anna.view.attachmentList()->count(), 1u);
        keep(anna.view, QStringLiteral("composer_new_mail.png"));

        EXPECT_FALSE(anna.view.sendMessage()) << "the window closes when the work answers, not at once";
        EXPECT_TRUE(anna.view.isBusy());
        ASSERT_TRUE(waitFor([&] { return anna.ended.has_value(); }, 30000));
        ASSERT_TRUE(*anna.ended) << anna.reason.toStdString();
    }

    const std::vector<DevReceivedJob> jobs = s.ts.server().receivedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevReceivedJob& job = jobs.front();
    EXPECT_FALSE(job.failed) << job.failure.toStdString();
    const QByteArray lines = job.commands.join('\n');
    EXPECT_TRUE(lines.contains(bernd.toLatin1())) << lines.toStdString();
    EXPECT_TRUE(job.content.contains("Hallo Bernd")) << job.content.toStdString();
    EXPECT_TRUE(std::any_of(job.sideFiles.begin(), job.sideFiles.end(),
                            [](const QString& f) { return f.endsWith(QLatin1String(".$01"), Qt::CaseInsensitive); }))
        << job.sideFiles.join(u' ').toStdString();

    const std::optional<Delivered> received = inBoxItem(s, SessionServer::kBerndId);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->record.Options() & SR_OPT_HAS_ATTACHMENTS);
    EXPECT_FALSE(received->record.Flags() & SR_FLAG_REPLIED);

    CAccount berndSession;
    berndSession.setServerPort(s.ts.port());
    std::optional<LogonMessage> quiet;
    ASSERT_TRUE(berndSession.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &quiet, nullptr));
    {
        Composer reply(berndSession);
        EXPECT_TRUE(reply.view.startEditorReply(received->record, 34, received->archive, false));
        reply.waitReady();
        EXPECT_EQ(reply.view.detailView()->subjectBox()->currentText(), QStringLiteral("Re: Messdaten"));
        EXPECT_EQ(reply.view.detailView()->recipientField(DetailViewTag::To)->getContactsCount(), 1u);
        reply.typeBody(QStringLiteral("Danke!"));
        keep(reply.view, QStringLiteral("composer_reply.png"));
        answerReplyQuestion();
        reply.view.sendMessage();
        ASSERT_TRUE(waitFor([&] { return reply.ended.has_value(); }, 30000));
        ASSERT_TRUE(*reply.ended) << reply.reason.toStdString();
    }
    const auto bytes = s.store().readRecord(s.store().localPath(received->archive).value_or(QString()), 34,
                                            int32_t(received->record.recno()));
    ASSERT_TRUE(bytes);
    TSendRec after;
    std::memcpy(after.bytes(), bytes->constData(), TSendRec::kSize);
    EXPECT_TRUE(after.Flags() & SR_FLAG_REPLIED);
    const std::vector<DevReceivedJob> all = s.ts.server().receivedJobs();
    ASSERT_EQ(all.size(), 2u);
    // The reply's text travels as its HTML body, in the job's property file.
    const DevReceivedJob& answer = all.back();
    const auto props = std::find_if(answer.sideFiles.begin(), answer.sideFiles.end(),
                                    [](const QString& f) { return f.endsWith(QLatin1String(".0tx"), Qt::CaseInsensitive); });
    ASSERT_NE(props, answer.sideFiles.end());
    const std::optional<DevPropertyMap> properties = DevPropertyFile::load(answer.folder + QLatin1Char('/') + *props);
    ASSERT_TRUE(properties && properties->count(1));
    EXPECT_TRUE(properties->at(1).bytes.contains("Danke!")) << properties->at(1).bytes.toStdString();
    EXPECT_TRUE(all.back().commands.join('\n').contains("anna")) << all.back().commands.join('\n').toStdString();
    CEditContactView::tokenFieldFactory() = {};
}

TEST(ComposerWeb, AFailedSendKeepsTheWindowTheTextAndTheAttachmentsAndSaysWhy)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a");
    }
    Composer c(s.account);
    c.view.startEditorNew();
    c.waitReady();
    c.view.detailView()->setSubject(QStringLiteral("Ohne Empfänger"));
    c.typeBody(QStringLiteral("Text bleibt"));
    c.view.addAttachmentFiles({file});
    bool finished = false;
    c.view.setFinished([&finished] { finished = true; });
    c.view.sendMessage();
    ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, 30000));
    EXPECT_FALSE(*c.ended);
    spinFor(100);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(c.view.isBusy());
    EXPECT_FALSE(c.reason.isEmpty());
    EXPECT_TRUE(c.body().contains(QLatin1String("Text bleibt")));
    EXPECT_EQ(c.view.attachmentList()->count(), 1u);
    EXPECT_TRUE(s.ts.server().receivedJobs().empty());
    keep(c.view, QStringLiteral("composer_send_failed.png"));
}
