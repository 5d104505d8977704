// The contact card in its web view: the card shows, its own script (and nothing of the page) binds
// the entries, a click on an entry becomes the link action of its scheme, and the program follows it:
// a composer of the entry's kind, or a call.
#include "Client/AccountFixture.h"
#include "Client/ClientEditorViews/ContactCard.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Contacts/Web/ContactCardView.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Toolkit/ProfileHome.h"
#include "QVAPI/connection/GuiThreadRequests.h"

#include "QVAPI/items/ApiAddressItem.h"
#include "support/TestPaths.h"
#include "WebViews/WebWait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(ContactCardView, EntriesCallThroughTheProgramsScript)
{
    auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
    item->setDisplayName(QStringLiteral("Carla Ruiz <CEO>"));
    item->setCompany(QStringLiteral("Ruiz & Partner"));
    item->setPhoneOffice(QStringLiteral("+49 30 1"));
    item->setPhoneMobile(QStringLiteral("0171 2"));
    item->setEMail(QStringLiteral("carla@ruiz.example"));
    item->setStreet(QStringLiteral("Hauptstr. 1"));
    item->setZipCode(QStringLiteral("10115"));
    item->setCity(QStringLiteral("Berlin"));

    CContentDisplayAddress display;
    display.resize(420, 520);
    display.show();
    QSignalSpy shown(display.webView(), &CPreviewWebView::cardShown);
    QSignalSpy links(display.webView(), &CPreviewWebView::linkActivated);
    display.loadAddress(item.get());
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_TRUE(shown.takeFirst().at(0).toBool());

    std::optional<QVariant> text;
    display.webView()->safePage()->runOwnScript(QStringLiteral("document.querySelector('td.name').textContent"),
                                                [&](const QVariant& v) { text = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 10000));
    EXPECT_EQ(text->toString(), QStringLiteral("Carla Ruiz <CEO>"));

    // A real click on the second entry: the engine follows no link of these schemes without a gesture.
    std::optional<QVariant> box;
    display.webView()->safePage()->runOwnScript(
        QStringLiteral("(() => { const r = document.querySelectorAll('table[onclick]')[1].getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()"),
        [&](const QVariant& v) { box = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.has_value(); }, 10000));
    const QVariantList centre = box->toList();
    ASSERT_EQ(centre.size(), 2);
    QWidget* input = display.webView()->focusProxy() ? display.webView()->focusProxy() : display.webView();
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(centre[0].toInt(), centre[1].toInt()));
    ASSERT_TRUE(links.wait(10000));
    const auto action = links.takeFirst().at(0).value<LinkAction>();
    EXPECT_EQ(action.kind, LinkAction::Call);
    EXPECT_EQ(action.target, QStringLiteral("0171 2"));

    QTest::qWait(300);
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    display.grab().save(dir + QStringLiteral("/contact_card.png"));
}

namespace {

// The centre of the card's entry whose cell has the value, in the view's coordinates.
QPoint entryCentre(CPreviewWebView& view, const QString& value)
{
    std::optional<QVariant> box;
    view.safePage()->runOwnScript(
        QStringLiteral("(() => { for (const t of document.querySelectorAll('table[onclick]')) {"
                       " const c = t.querySelector('td.content'); if (!c || c.textContent !== %1) continue;"
                       " const r = t.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; }"
                       " return null; })()")
            .arg(QStringLiteral("'") + value + QStringLiteral("'")),
        [&](const QVariant& v) { box = v; });
    if (!QTest::qWaitFor([&] { return box.has_value(); }, 10000))
        return {};
    const QVariantList centre = box->toList();
    return centre.size() == 2 ? QPoint(centre[0].toInt(), centre[1].toInt()) : QPoint();
}

// The composer window a click opened, once it shows.
CMessageViewEditor* newComposer(QSet<CMessageViewEditor*>& seen)
{
    CMessageViewEditor* composer = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = w->findChild<CMessageViewEditor*>(); c && w->isVisible() && !seen.contains(c))
                composer = c;
        return composer != nullptr;
    }, kWebWaitMs);
    seen.insert(composer);
    return composer;
}

}  // namespace

// The card as the reading pane shows it: "Send e-mail" opens the program's composer to the contact,
// the fax entry a fax to the number, and a telephone entry places the call through the server.
TEST(ContactCardView, EntriesOpenTheComposerOrPlaceTheCall)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    for (const char* folder : {"in", "out"})
        ASSERT_TRUE(s.store().makeFolder(s.store().userFolder(SessionServer::kAnnaId) + QString::fromLatin1(folder)));
    InstallMessageComposer([&s] { return &s.account; });
    InstallContactCardView();
    auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
    item->setDisplayName(QStringLiteral("Carla Ruiz"));
    item->setPhoneMobile(QStringLiteral("0171 2"));
    item->setEMail(QStringLiteral("carla@ruiz.example"));
    item->setFaxNumber(QStringLiteral("030 9"));

    std::unique_ptr<IContactCardView> card(ContactCard::viewFactory()(nullptr));
    auto* view = qobject_cast<CPreviewWebView*>(card->widget());
    ASSERT_NE(view, nullptr);
    view->resize(420, 520);
    view->show();
    QSignalSpy shown(view, &CPreviewWebView::cardShown);
    card->loadAddress(item.get());
    ASSERT_TRUE(shown.wait(30000));
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;

    QSet<CMessageViewEditor*> seen;
    const struct
    {
        const char* value;
        bool html;
        const char* to;
    } messages[] = {{"carla@ruiz.example", true, "carla@ruiz.example"}, {"030 9", false, "030 9"}};
    for (const auto& m : messages) {
        SCOPED_TRACE(m.value);
        const QPoint at = entryCentre(*view, QString::fromLatin1(m.value));
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        CMessageViewEditor* composer = newComposer(seen);
        ASSERT_NE(composer, nullptr);
        QString to;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            to.clear();
            composer->detailView()->recipientField(DetailViewTag::To)->getContactsAsString(to);
            return to.contains(QString::fromLatin1(m.to));
        }, 10000)) << to.toStdString();
        // A fax is written as plain text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return composer->isFormatHtml() == m.html; }, 10000));
        composer->window()->hide();  // closing would ask about the changed message
    }

    // The call: the dialling dialog shows the number, confirms by itself, and the job reaches the
    // server; the server is asked on a worker, never from the click's event (the test program fails a
    // request the GUI thread sends).
    ASSERT_TRUE(GuiThreadRequests::enabled());
    QString dialling;
    ModalLoop::answerNextWith([&dialling](QWidget* window) {
        if (auto* label = window->findChild<QLabel*>(QStringLiteral("mDialingLabel")))
            dialling = label->text();
    });
    const QPoint phone = entryCentre(*view, QStringLiteral("0171 2"));
    ASSERT_FALSE(phone.isNull());
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.ts.server().receivedJobs().empty(); }, kWebWaitMs));
    EXPECT_EQ(dialling, QStringLiteral("Calling 0171 2"));
    const DevReceivedJob job = s.ts.server().receivedJobs().front();
    EXPECT_TRUE(job.commands.contains("@@CONNECT"));
    EXPECT_TRUE(job.commands.contains("@@NUMMER 0171 2"));
    ModalLoop::clearAnswers();
    InstallMessageComposer({});
}
