// The appointment editor with the HTML content editor as its body, against the development server:
// what is put into the body is stored as the entry's HTML text, and a text lost with the editor's
// renderer process is not stored as an empty one.
#include "Client/AccountFixture.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/SessionWorker.h"
#include "Client/Calendar/Web/AppointmentWebBody.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "QVAPI/LocalZoneScope.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "WebViews/WebWait.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>

namespace {

// A new appointment of the session's calendar in a window of its own, with the web body.
struct NewAppointment
{
    LocalZoneScope zone{"CET"};
    ProfileHome home;
    SessionServer s;
    QString cal;
    std::unique_ptr<CDocumentCalendar> doc;

    NewAppointment()
    {
        EXPECT_TRUE(s.logon());
        cal = s.makeFolder(QStringLiteral("cal"));
        InstallAppointmentBody();
        doc = std::make_unique<CDocumentCalendar>(s.account);
        bool opened = false;
        // 2027-01-11 09:00 to 10:00.
        doc->startNewCalendar(cal, 1799658000, 1799661600, 0, [&opened] { opened = true; });
        EXPECT_TRUE(waitFor([&] { return opened; }, kWebWaitMs));
        IAppointmentBody::factory() = nullptr;
    }
    CMessageViewCalendarEditor* view() const { return doc->editorView(); }
    // The body once it holds `part`.
    std::optional<ComposerBodyText> takeWith(const QString& part)
    {
        std::optional<ComposerBodyText> taken;
        const bool holds = waitFor(
            [&] {
                view()->body()->take([&taken](ComposerBodyText t) { taken = std::move(t); });
                return taken && taken->html.contains(part);
            },
            20000);
        return holds ? taken : std::nullopt;
    }
};

}  // namespace

TEST(AppointmentBodyWeb, HtmlPutIntoTheBodyIsStoredAsTheEntrysHtml)
{
    NewAppointment a;
    SessionServer& s = a.s;
    const QString& cal = a.cal;
    CDocumentCalendar& doc = *a.doc;
    CMessageViewCalendarEditor* view = a.view();
    ASSERT_TRUE(view->body()->isFormatHtml());
    view->calDetailView()->subject()->setText(QStringLiteral("Web"));
    view->body()->insertText(QStringLiteral("<p><i>Notiz</i> &amp; Plan</p>"), true);
    std::optional<ComposerBodyText> taken = a.takeWith(QStringLiteral("<i>Notiz</i>"));
    ASSERT_TRUE(taken);
    // A picture of the first tab with the content editor, for a person to look at.
    doc.window()->resize(900, 620);
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(doc.window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_web_body.png")));
    EXPECT_EQ(taken->textType, 2);
    EXPECT_TRUE(taken->plain.contains(QStringLiteral("Notiz & Plan"))) << qPrintable(taken->plain);

    // The bar over the body formats its selection and shows the state at the caret.
    CComposerFormattingBar* bar = view->formattingBar();
    EXPECT_TRUE(bar->isVisibleTo(doc.window()));
    QToolButton* bold = bar->button(QStringLiteral("bold"));
    EXPECT_FALSE(bold->isEnabled());
    ASSERT_TRUE(view->changeKeyView(CMessageCalendarDetailView::TagStopTime, 1));
    EXPECT_TRUE(bold->isEnabled());
    auto* web = dynamic_cast<CContentDisplayText*>(view->body()->widget());
    ASSERT_NE(web, nullptr);
    web->webView()->safePage()->runOwnScript(QStringLiteral(
        "(() => { const r = document.createRange(); r.selectNodeContents(document.body);"
        " const s = window.getSelection(); s.removeAllRanges(); s.addRange(r); })()"));
    bold->click();
    taken.reset();
    EXPECT_TRUE(waitFor(
        [&] {
            view->body()->take([&taken](ComposerBodyText t) { taken = std::move(t); });
            return taken && taken->html.contains(QStringLiteral("<b>")) && bold->isChecked();
        },
        20000)) << (taken ? qPrintable(taken->html) : "");

    std::optional<bool> saved;
    view->onFileSave([&saved](bool ok) { saved = ok; });
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }, kWebWaitMs));
    EXPECT_TRUE(*saved);
    const auto stored = s.store().records(s.store().localPath(cal).value_or(QString()), 34);
    ASSERT_EQ(stored.size(), 1u);
    TSendRec r;
    std::copy_n(stored[0].second.constData(), std::min<qsizetype>(stored[0].second.size(), TSendRec::kSize), r.b.begin());
    const QString item = QString::fromLatin1(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    const DevPropertyMap props =
        DevPropertyFile::load(DevPropertyFile::forLocalPath(s.store().localPath(item).value_or(QString()))).value_or(DevPropertyMap());
    ASSERT_TRUE(props.count(PROP_HTML));
    EXPECT_TRUE(props.at(PROP_HTML).bytes.contains("<i>Notiz</i>")) << props.at(PROP_HTML).bytes.constData();
    doc.finalizeDocument();
}

// The content editor as a plain-text body switches its right margin; an HTML body has none.
TEST(AppointmentBodyWeb, PlainTextBodySwitchesItsMargin)
{
    ProfileHome home;
    InstallAppointmentBody();
    QWidget parent;
    std::unique_ptr<IAppointmentBody> plain(IAppointmentBody::create(&parent));
    std::unique_ptr<IAppointmentBody> html(IAppointmentBody::create(&parent));
    IAppointmentBody::factory() = nullptr;
    plain->load(1, QStringLiteral("Zeile"), QString());
    ASSERT_FALSE(plain->isFormatHtml());
    EXPECT_FALSE(plain->hasMargin());
    plain->toggleEditMargin();
    EXPECT_TRUE(plain->hasMargin());
    plain->toggleEditMargin();
    EXPECT_FALSE(plain->hasMargin());

    html->load(2, QString(), QStringLiteral("<p>Absatz</p>"));
    html->toggleEditMargin();
    EXPECT_FALSE(html->hasMargin());
}

// The entry's text lives in the editor's renderer process. When that process ends, the save says the
// text was lost and stores nothing: an empty description would replace the entry's own.
TEST(AppointmentBodyWeb, ATextLostWithItsRendererIsNotStored)
{
    NewAppointment a;
    CMessageViewCalendarEditor* view = a.view();
    view->calDetailView()->subject()->setText(QStringLiteral("Planning"));
    view->body()->insertText(QStringLiteral("<p>Agenda</p>"), true);
    ASSERT_TRUE(a.takeWith(QStringLiteral("Agenda")));
    auto* web = dynamic_cast<CContentDisplayText*>(view->body()->widget());
    ASSERT_NE(web, nullptr);
    CSafeWebPage* page = web->webView()->safePage();
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
    ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(kWebWaitMs));

    QString shown;
    ModalLoop::answerNextWith([&shown](QWidget* window) {
        if (auto* text = window->findChild<CMessageTextView*>())
            shown = text->text();
        ModalLoop::stop(window, DialogResult::OK);
    });
    std::optional<bool> saved;
    view->onFileSave([&saved](bool ok) { saved = ok; });
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }, kWebWaitMs));
    EXPECT_FALSE(*saved);
    EXPECT_EQ(shown.toStdString(), DialogKit::text("IDS_CAL_BODY_LOST").toStdString());
    EXPECT_TRUE(a.s.store().records(a.s.store().localPath(a.cal).value_or(QString()), 34).empty());
    EXPECT_FALSE(ModalLoop::clearAnswers());
    a.doc->finalizeDocument();
}
