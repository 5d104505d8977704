// The application delegate's preferences: defaults of a fresh user, values written through and read
// back by a new run, per-server templates and filter, the calendar colours and the favourites bar's
// place.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"

namespace {

double lightnessOf(uint32_t colour)
{
    double h = 0, s = 0, l = 0;
    ToHLS(colour, h, s, l);
    return l;
}

}  // namespace

TEST(Preferences, AFreshUserGetsTheDefaults)
{
    ProfileHome home;
    CApplicationDelegate app;
    // Before the profile is read the mirrors hold their initial values.
    EXPECT_EQ(app.getMaximalDisplayEntries(), 0u);
    EXPECT_TRUE(app.isInputAddressDisplay());
    app.loadProfileSettings();
    app.loadServerSettings();
    EXPECT_EQ(app.getMaximalDisplayEntries(), 5000u);
    EXPECT_FALSE(app.allEntries());
    EXPECT_EQ(app.maximalTabCount(), 10u);
    EXPECT_TRUE(app.isSharedCalendars());
    EXPECT_TRUE(app.isAdvancedFlags());
    EXPECT_TRUE(app.isTopBarFlat());
    EXPECT_TRUE(app.isHTMLDefault());
    EXPECT_EQ(app.isFavBarPosition(), 0u);
    EXPECT_EQ(app.getDisplayFilter(), 0x301FBu);
    EXPECT_TRUE(app.isQueryDeleteEntry());
    EXPECT_TRUE(app.isUseContactManager());
    EXPECT_FALSE(app.isFullEmailNames());
    EXPECT_FALSE(app.isAbsoluteDate());
    EXPECT_FALSE(app.isPreviewDblClick());
    EXPECT_FALSE(app.isStoreContactHistory());
    EXPECT_TRUE(app.ectFrom().isEmpty());
    EXPECT_EQ(app.getJobUpdateTimeout(), 5);
    EXPECT_TRUE(app.isAutoRefresh());
}

TEST(Preferences, ValuesWrittenComeBackInTheNextRun)
{
    ProfileHome home;
    {
        CApplicationDelegate app;
        int menuUpdates = 0;
        QObject::connect(&app, &CApplicationDelegate::menuStateChanged, [&] { ++menuUpdates; });
        app.setFullEmailNames(true);
        app.setAbsoluteDate(true);
        EXPECT_EQ(menuUpdates, 2);
        app.setAdvancedFlags(false);
        app.setEctFrom(QStringLiteral("+49 30 55"));
        app.setFavBarPosition(1);
        app.setTopBarFlat(false);
        app.setMaximalDisplayEntries(250, true);
        app.setSharedCalendars(false);
        app.setPreviewDblClick(true);
        app.setStoreContactHistory(true);
        app.setStoreSubjectHistory(true);
        app.setQueryDeleteEntry(false);
        app.setUseContactManager(false);
        app.setInputAddressDisplay(false);
        app.setInputResolveAddress(false);
        app.setHTMLAsDefault(false);
        EXPECT_FALSE(app.isHTMLDefault());
    }
    CApplicationDelegate next;
    next.loadProfileSettings();
    EXPECT_TRUE(next.isFullEmailNames());
    EXPECT_TRUE(next.isAbsoluteDate());
    EXPECT_FALSE(next.isAdvancedFlags());
    EXPECT_EQ(next.ectFrom(), QStringLiteral("+49 30 55"));
    EXPECT_EQ(next.isFavBarPosition(), 1u);
    EXPECT_FALSE(next.isTopBarFlat());
    EXPECT_EQ(next.getMaximalDisplayEntries(), 250u);
    EXPECT_TRUE(next.allEntries());
    EXPECT_FALSE(next.isSharedCalendars());
    EXPECT_TRUE(next.isPreviewDblClick());
    EXPECT_TRUE(next.isStoreContactHistory());
    EXPECT_TRUE(next.isStoreSubjectHistory());
    EXPECT_FALSE(next.isQueryDeleteEntry());
    EXPECT_FALSE(next.isUseContactManager());
    // Two choices start anew in every run, and HTML as default was never written.
    EXPECT_TRUE(next.isInputAddressDisplay());
    EXPECT_TRUE(next.isInputResolveAddress());
    EXPECT_TRUE(next.isHTMLDefault());
}

TEST(Preferences, TemplatesAndTheFilterBelongToTheServer)
{
    ProfileHome home;
    SessionServer s;
    CApplicationDelegate app;
    app.getAccount()->setServerPort(s.ts.port());
    std::optional<LogonMessage> message;
    ASSERT_TRUE(app.getAccount()->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message));
    const QString shared = app.getAccount()->specialArchive(SpecialArchive::SharedTemplates);
    QString path;
    EXPECT_EQ(app.getEmailTemplate(path), shared + QStringLiteral("\\i0000002.001"));
    EXPECT_EQ(app.getQuoteTemplate(path), shared + QStringLiteral("\\i0000001.001"));
    EXPECT_EQ(app.getTaskTemplate(path), shared + QStringLiteral("\\i0000002.001"));
    EXPECT_EQ(app.getCalendarTemplate(path), shared + QStringLiteral("\\i0000002.001"));
    EXPECT_EQ(app.getScreenshotTemplate(path), shared + QStringLiteral("\\i0000007.001"));

    WriteServerProfileString("Settings", QStringLiteral("QORVEL-DEV"), "TemplateFN", QStringLiteral("\\\\S\\mine.001"));
    WriteServerProfileString("Settings", QStringLiteral("OTHER"), "TemplateQuote", QStringLiteral("\\\\S\\other.001"));
    EXPECT_EQ(app.getEmailTemplate(path), QStringLiteral("\\\\S\\mine.001"));
    EXPECT_EQ(app.getQuoteTemplate(path), shared + QStringLiteral("\\i0000001.001"));

    app.setDisplayFilter(0x1234);
    CApplicationDelegate other;
    EXPECT_EQ(GetServerProfileInt32("", QStringLiteral("QORVEL-DEV"), "FilterParam", 0), 0x1234);
    EXPECT_EQ(GetServerProfileInt32("", QStringLiteral("OTHER"), "FilterParam", 7), 7);
}

TEST(Preferences, ArchiveAndCalendarColours)
{
    CApplicationDelegate app;
    EXPECT_EQ(CApplicationDelegate::getArchiveColor(14), 0x4000008Bu);
    EXPECT_EQ(CApplicationDelegate::getArchiveColor(25), CApplicationDelegate::getArchiveColor(0));
    EXPECT_EQ(CApplicationDelegate::getArchiveColor(-1), CApplicationDelegate::getArchiveColor(0));
    EXPECT_EQ(app.getCalendarArchiveColor(25), app.getCalendarArchiveColor(0));
    EXPECT_EQ(app.getCalendarArchiveColor(-1), app.getCalendarArchiveColor(0));

    const double base = lightnessOf(0x5CE8FE);
    // Grey 192 becomes a grey of the base lightness; grey 128 with the keep mark that lightness / 1.3.
    const uint32_t grey = app.getCalendarArchiveColor(11);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    EXPECT_NEAR(lightnessOf(grey), base, 0.01);
    EXPECT_NEAR(lightnessOf(app.getCalendarArchiveColor(12)), base / 1.3, 0.01);
    // A deep colour is darker than the base; the others keep the base's lightness.
    EXPECT_NEAR(lightnessOf(app.getCalendarArchiveColor(14)), base / 1.5, 0.01);
    EXPECT_NEAR(lightnessOf(app.getCalendarArchiveColor(5)), base, 0.01);
    EXPECT_NE(app.getCalendarArchiveColor(5), app.getCalendarArchiveColor(3));
}

TEST(Preferences, TheFavouritesBarSitsAtTheBottomOrAtTheTop)
{
    ProfileHome home;
    CApplicationDelegate app;
    const QRect content(0, 0, 800, 600);
    const struct
    {
        uint32_t position;
        QRect bar;
        QRect view;
    } cases[] = {
        {0, QRect(0, 0, 800, 54), QRect(0, 50, 800, 550)},
        {2, QRect(0, 546, 800, 54), QRect(0, 0, 800, 546)},
        {7, QRect(0, 546, 800, 54), QRect(0, 0, 800, 546)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        app.setFavBarPosition(c.position);
        EXPECT_EQ(app.getFavoritesBarRectFromRect(content), c.bar);
        EXPECT_EQ(app.getContentViewRectFromRect(content), c.view);
    }
}
