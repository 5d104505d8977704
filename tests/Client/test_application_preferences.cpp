// The application delegate's preferences: defaults of a fresh user, values written through and read
// back by a new run, per-server templates and filter, the calendar colours and the favourites bar's
// place.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationCommands.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"

namespace {

// ToHLS fills hue, saturation and lightness together, so all three need a variable although the
// tests compare lightness alone.
double lightnessOf(uint32_t colour)
{
    double h = 0, s = 0, l = 0;
    ToHLS(colour, h, s, l);
    return l;
}

}  // namespace

// Checks the getters twice, before and after loading, so that a default which is really just a
// member's initial value is told apart from one the load supplies.
TEST(Preferences, AFreshUserGetsTheDefaults)
{
    ProfileHome home;
    CApplicationDelegate app;
    CApplicationPreferences& prefs = app.preferences();
    // Before the profile is read the mirrors hold their initial values.
    EXPECT_EQ(prefs.getMaximalDisplayEntries(), 0u);
    EXPECT_TRUE(prefs.isInputAddressDisplay());
    prefs.loadProfileSettings();
    prefs.loadServerSettings();
    // The limit was 0 a moment ago, so 5000 can only come from the load.
    EXPECT_EQ(prefs.getMaximalDisplayEntries(), 5000u);
    EXPECT_FALSE(prefs.allEntries());
    EXPECT_EQ(prefs.maximalTabCount(), 10u);
    EXPECT_TRUE(prefs.isSharedCalendars());
    EXPECT_TRUE(prefs.isAdvancedFlags());
    EXPECT_TRUE(prefs.isTopBarFlat());
    EXPECT_TRUE(prefs.isHTMLDefault());
    // Despite its name this getter answers a number, not a yes or no; 0 puts the bar at the top,
    // as the last test here shows.
    EXPECT_EQ(prefs.isFavBarPosition(), 0u);
    // As a bit mask this default has bits 0, 1, 3 to 8, 16 and 17 set and bit 2 clear.
    EXPECT_EQ(prefs.getDisplayFilter(), 0x301FBu);
    EXPECT_TRUE(prefs.isQueryDeleteEntry());
    EXPECT_TRUE(prefs.isUseContactManager());
    EXPECT_FALSE(prefs.isFullEmailNames());
    EXPECT_FALSE(prefs.isAbsoluteDate());
    EXPECT_FALSE(prefs.isPreviewDblClick());
    EXPECT_FALSE(prefs.isStoreContactHistory());
    EXPECT_TRUE(prefs.ectFrom().isEmpty());
    EXPECT_EQ(prefs.getJobUpdateTimeout(), 5);
    EXPECT_TRUE(prefs.isAutoRefresh());
}

// The first delegate is destroyed at the end of the inner block, before the second is built, so
// what the second one reads has to come from the profile store and not from memory.
TEST(Preferences, ValuesWrittenComeBackInTheNextRun)
{
    ProfileHome home;
    {
        CApplicationDelegate app;
        CApplicationPreferences& prefs = app.preferences();
        int menuUpdates = 0;
        QObject::connect(&app.commands(), &CApplicationCommands::menuStateChanged, [&] { ++menuUpdates; });
        prefs.setFullEmailNames(true);
        prefs.setAbsoluteDate(true);
        // Two setters have run, so the menu was told once for each. The count is taken here
        // because nothing is claimed about signals from the setters below.
        EXPECT_EQ(menuUpdates, 2);
        prefs.setAdvancedFlags(false);
        prefs.setEctFrom(QStringLiteral("+49 30 55"));
        prefs.setFavBarPosition(1);
        prefs.setTopBarFlat(false);
        // The second argument is a value of its own: it comes back as allEntries() in the next
        // run, beside the limit of 250.
        prefs.setMaximalDisplayEntries(250, true);
        prefs.setSharedCalendars(false);
        prefs.setPreviewDblClick(true);
        prefs.setStoreContactHistory(true);
        prefs.setStoreSubjectHistory(true);
        prefs.setQueryDeleteEntry(false);
        prefs.setUseContactManager(false);
        prefs.setInputAddressDisplay(false);
        prefs.setInputResolveAddress(false);
        prefs.setHTMLAsDefault(false);
        // The change does hold within this run, although the next run answers true again.
        EXPECT_FALSE(prefs.isHTMLDefault());
    }
    CApplicationDelegate next;
    CApplicationPreferences& stored = next.preferences();
    // Only the profile settings are loaded here, so none of the values checked below may depend on
    // loadServerSettings().
    stored.loadProfileSettings();
    EXPECT_TRUE(stored.isFullEmailNames());
    EXPECT_TRUE(stored.isAbsoluteDate());
    EXPECT_FALSE(stored.isAdvancedFlags());
    EXPECT_EQ(stored.ectFrom(), QStringLiteral("+49 30 55"));
    EXPECT_EQ(stored.isFavBarPosition(), 1u);
    EXPECT_FALSE(stored.isTopBarFlat());
    EXPECT_EQ(stored.getMaximalDisplayEntries(), 250u);
    EXPECT_TRUE(stored.allEntries());
    EXPECT_FALSE(stored.isSharedCalendars());
    EXPECT_TRUE(stored.isPreviewDblClick());
    EXPECT_TRUE(stored.isStoreContactHistory());
    EXPECT_TRUE(stored.isStoreSubjectHistory());
    EXPECT_FALSE(stored.isQueryDeleteEntry());
    EXPECT_FALSE(stored.isUseContactManager());
    // Two choices start anew in every run, and HTML as default was never written.
    EXPECT_TRUE(stored.isInputAddressDisplay());
    EXPECT_TRUE(stored.isInputResolveAddress());
    EXPECT_TRUE(stored.isHTMLDefault());
}

// Settings kept per server need a server name, so this test logs on first and then compares
// entries stored under that server's name with entries stored under another.
TEST(Preferences, TemplatesAndTheFilterBelongToTheServer)
{
    ProfileHome home;
    SessionServer s;
    CApplicationDelegate app;
    CApplicationPreferences& prefs = app.preferences();
    // The test server's port has to be known to the account before logon() connects.
    app.getAccount()->setServerPort(s.ts.port());
    std::optional<LogonMessage> message;
    ASSERT_TRUE(app.getAccount()->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message));
    const QString shared = app.getAccount()->specialArchive(SpecialArchive::SharedTemplates);
    QString path;
    // Without an entry of its own each template falls back to a fixed document in the server's
    // shared template archive. Mail, task and calendar share number 2, while quote has 1 and
    // screenshot 7.
    EXPECT_EQ(prefs.getEmailTemplate(path), shared + QStringLiteral("\\i0000002.001"));
    EXPECT_EQ(prefs.getQuoteTemplate(path), shared + QStringLiteral("\\i0000001.001"));
    EXPECT_EQ(prefs.getTaskTemplate(path), shared + QStringLiteral("\\i0000002.001"));
    EXPECT_EQ(prefs.getCalendarTemplate(path), shared + QStringLiteral("\\i0000002.001"));
    EXPECT_EQ(prefs.getScreenshotTemplate(path), shared + QStringLiteral("\\i0000007.001"));

    // One entry is written for the server logged on to and one for a stranger. The first must
    // replace the mail default, the second must leave the quote default alone.
    WriteServerProfileString("Settings", QStringLiteral("QORVEL-DEV"), "TemplateFN", QStringLiteral("\\\\S\\mine.001"));
    WriteServerProfileString("Settings", QStringLiteral("OTHER"), "TemplateQuote", QStringLiteral("\\\\S\\other.001"));
    EXPECT_EQ(prefs.getEmailTemplate(path), QStringLiteral("\\\\S\\mine.001"));
    EXPECT_EQ(prefs.getQuoteTemplate(path), shared + QStringLiteral("\\i0000001.001"));

    prefs.setDisplayFilter(0x1234);
    CApplicationDelegate other;
    // The two fallback values differ from what was set: 0 would show that nothing was stored for
    // this server, and 7 coming back shows that nothing was stored for the other.
    EXPECT_EQ(GetServerProfileInt32("", QStringLiteral("QORVEL-DEV"), "FilterParam", 0), 0x1234);
    EXPECT_EQ(GetServerProfileInt32("", QStringLiteral("OTHER"), "FilterParam", 7), 7);
}

TEST(Preferences, ArchiveAndCalendarColours)
{
    CApplicationDelegate app;
    CApplicationPreferences& prefs = app.preferences();
    EXPECT_EQ(CApplicationPreferences::getArchiveColor(14), 0x4000008Bu);
    // Numbers outside the table, above it or negative, take the colour of entry 0, so a caller
    // need not check the range first.
    EXPECT_EQ(CApplicationPreferences::getArchiveColor(25), CApplicationPreferences::getArchiveColor(0));
    EXPECT_EQ(CApplicationPreferences::getArchiveColor(-1), CApplicationPreferences::getArchiveColor(0));
    EXPECT_EQ(prefs.getCalendarArchiveColor(25), prefs.getCalendarArchiveColor(0));
    EXPECT_EQ(prefs.getCalendarArchiveColor(-1), prefs.getCalendarArchiveColor(0));

    // On a scale of 0 to 1 this colour has the lightness (254 + 92) / 2 / 255, about 0.68. Divided
    // by 1.3 that is about 0.52, and by 1.5 about 0.45, which are the values expected below.
    const double base = lightnessOf(0x5CE8FE);
    // Grey 192 becomes a grey of the base lightness; grey 128 with the keep mark that lightness / 1.3.
    const uint32_t grey = prefs.getCalendarArchiveColor(11);
    // Equal low three bytes make a grey; the top byte is left out of the comparison.
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    EXPECT_NEAR(lightnessOf(grey), base, 0.01);
    EXPECT_NEAR(lightnessOf(prefs.getCalendarArchiveColor(12)), base / 1.3, 0.01);
    // A deep colour is darker than the base; the others keep the base's lightness.
    EXPECT_NEAR(lightnessOf(prefs.getCalendarArchiveColor(14)), base / 1.5, 0.01);
    EXPECT_NEAR(lightnessOf(prefs.getCalendarArchiveColor(5)), base, 0.01);
    // Bringing colours to one lightness must not make these two archives look alike.
    EXPECT_NE(prefs.getCalendarArchiveColor(5), prefs.getCalendarArchiveColor(3));
}

TEST(Preferences, TheFavouritesBarSitsAtTheBottomOrAtTheTop)
{
    ProfileHome home;
    CApplicationDelegate app;
    const QRect content(0, 0, 800, 600);
    // At 0 the bar covers y 0 to 54 and the view starts at 50, so they overlap by 4 pixels and the
    // view still ends at 50 + 550 = 600. At 2 the bar starts at 600 - 54 = 546, just where the
    // view ends. The value 7 is laid out like 2.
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
        // The same delegate is used for all rows, so the rectangles must follow the current
        // preference and not a place remembered from the row before.
        app.preferences().setFavBarPosition(c.position);
        EXPECT_EQ(app.window().getFavoritesBarRectFromRect(content), c.bar);
        EXPECT_EQ(app.window().getContentViewRectFromRect(content), c.view);
    }
}
