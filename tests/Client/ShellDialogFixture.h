#pragma once
// The application delegate logged on to the development server (anna holds the trustee option 0x4,
// bernd none), with a fresh profile store and the default look, for the shell's dialogs. With a
// window, the main view counts what the dialogs ask of it.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/CustomControls/TabView.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainWindow/MainViewStandIn.h"
#include "Toolkit/ProfileHome.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

class CountingMainView : public CMainViewStandIn
{
public:
    using CMainViewStandIn::CMainViewStandIn;
    void onViewRefresh() override { ++refreshes; }
    void adjustMainFrame() override { ++frameAdjustments; }
    int refreshes = 0;
    int frameAdjustments = 0;
};

struct ShellDialogFixture
{
    ProfileHome home;
    SessionServer s;
    std::unique_ptr<CApplicationDelegate> app = std::make_unique<CApplicationDelegate>();
    CountingMainView* mainView = nullptr;

    // Logs `user` on; with `window` the main window is built around a counting main view.
    explicit ShellDialogFixture(const char* user = "anna", bool window = false)
    {
        app->services().makeMainView = [this](QWidget* parent) { return mainView = new CountingMainView(parent); };
        app->applicationWillFinishLaunching();
        std::optional<LogonMessage> quiet;
        app->getAccount()->setServerPort(s.ts.port());
        const bool on = app->getAccount()->logon(QStringLiteral("127.0.0.1"), QString::fromLatin1(user),
                                                 QStringLiteral("s3cret"), &quiet);
        EXPECT_TRUE(on) << user;
        app->preferences().loadProfileSettings();
        app->preferences().loadServerSettings();
        if (window)
            app->initializeGUI();
    }
    ~ShellDialogFixture() { EXPECT_FALSE(ModalLoop::clearAnswers()) << "a queued answer was not used"; }
};

// Clicks a control the way a user does: first the page of the tab view that holds it, then the control.
inline void clickOnItsPage(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<CTabView*>(w)) {
            for (QWidget* page : tabs->tabViewItems())
                if (page->isAncestorOf(control))
                    tabs->setSelectedTabViewItem(page);
            break;
        }
    control->window()->show();
    QCoreApplication::processEvents();
    QPoint where = control->rect().center();
    // A check box takes clicks on its box and its title, not on the empty rest of its row.
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        where = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(control, Qt::LeftButton, {}, where);
}
