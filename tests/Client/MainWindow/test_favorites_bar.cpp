// The favourites bar: its buttons from the user's configuration file on the development server, their
// order, widths and badges, marking the shown folder, clicks and the glow.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ConfigFile.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Client/MainWindow/FavoritesImages.h"
#include "Platform/BottomLeft.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// The text setters report whether they took the value, so a path or title they refuse fails here
// and not later as a missing button.
TOTLSaveNew favourite(const QString& path, const QString& title, uint8_t pos)
{
    TOTLSaveNew x;
    EXPECT_TRUE(x.setSzPath(path));
    EXPECT_TRUE(x.setSzText(title));
    x.setNPos(pos);
    return x;
}

// The whole record is stored as the bytes of one binary property.
DevProperty entry(const TOTLSaveNew& x) { return DevProperty{PROPTYPE_BINARY, x.toByteArray()}; }

// The base class is constructed first, so the account is logged on before the bar receives it, and
// the bar is gone before the session ends.
struct BarServer : DemoSession
{
    CFavoritesBar bar{&s.account};

    void putConfig(const DevPropertyMap& entries)
    {
        // The archive path of the user's jix.cfg is turned into the server's path on the disk and
        // then into the property file that belongs to it. It has to be written before load(),
        // which reads it.
        const QString file = DevPropertyFile::forLocalPath(*s.store().localPath(special(SpecialArchive::UserRoot) + QStringLiteral("\\jix.cfg")));
        ASSERT_TRUE(DevPropertyFile::save(file, entries));
    }
    bool load(int width = 1000)
    {
        bar.resize(width, CFavoritesBar::kHeight);
        bar.show();
        // The spy is connected before loading starts, so the signal cannot be missed. Its wait()
        // counts signals that come while it runs, so load() relies on the items being reported
        // later, from the event loop.
        QSignalSpy loaded(&bar, &CFavoritesBar::itemsLoaded);
        bar.loadFavoriteItems();
        return loaded.wait(10000);
    }
    QStringList titles() const
    {
        QStringList out;
        for (const FavoritesBarItemPtr& item : bar.arrItems())
            out << item->strTitle();
        return out;
    }
    QPoint centreOf(int index) const
    {
        // The frames of the items are measured from the bottom left, mouse events from the top
        // left; without the conversion the clicks would use the wrong height.
        return BottomLeft::toTopLeft(QRectF(bar.arrItems()[size_t(index)]->frame()), bar.height()).center().toPoint();
    }
};

}  // namespace

TEST(FavoritesBar, ConfigurationGivesButtonsInOrderWithTheirWidths)
{
    BarServer b;
    const QString root = b.special(SpecialArchive::UserRoot);
    DevPropertyMap config;
    TOTLSaveNew outbox;  // the out-box's fixed entry hides it
    outbox.setDwFlags(CFavoritesBarItem::kHidden);
    // A fixed entry is stored under FirstFixedEntry plus its slot: slot 5 is the out-box here,
    // slot 4 the jobs.
    config[CFavoritesConfig::FirstFixedEntry + 5] = entry(outbox);
    TOTLSaveNew jobs;  // the jobs' fixed entry moves them behind the user's buttons
    // 9 is greater than the position 2 of "Projects" and "Files", so the jobs button comes last
    // although its slot is before theirs.
    jobs.setNPos(9);
    config[CFavoritesConfig::FirstFixedEntry + 4] = entry(jobs);
    TOTLSaveNew projects = favourite(root + QStringLiteral("\\projects"), QStringLiteral("Projects"), 2);
    projects.setDwObjectImage(3);
    config[200] = entry(projects);
    TOTLSaveNew hidden = favourite(root + QStringLiteral("\\hidden"), QStringLiteral("Hidden"), 1);
    hidden.setDwFlags(CFavoritesBarItem::kHidden);
    config[201] = entry(hidden);
    TOTLSaveNew treeOnly = favourite(root + QStringLiteral("\\tree"), QStringLiteral("Tree only"), 1);
    // This entry is not hidden, but its item flag keeps it out of the bar; together with the
    // hidden one it leaves two of the four user entries as buttons.
    treeOnly.setDwItemFlags(CFavoritesBarItem::kNotInBar);
    config[202] = entry(treeOnly);
    // Has the same position as "Projects", so the order of the two follows from their keys, 200
    // before 203.
    TOTLSaveNew files = favourite(QStringLiteral("/home/anna"), QStringLiteral("Files"), 2);
    files.setDwAddFlags(0x10);
    files.setDwObjectImage(-1);
    config[203] = entry(files);
    b.putConfig(config);
    ASSERT_TRUE(b.load());

    // Fixed buttons of position 0 keep their slot order; equal positions keep the file's order.
    EXPECT_EQ(b.titles(), (QStringList{text("IDS_STDUSERIN"), text("IDS_STDUSERTODO"), text("IDS_STDUSERCALENDAR"),
                                       text("IDS_STDPERSONAL"), text("IDS_AUTOTABRSSFEED"), QStringLiteral("Projects"),
                                       QStringLiteral("Files"), text("IDS_STDJOBS")}));
    const auto& items = b.bar.arrItems();
    EXPECT_EQ(items[0]->strArchive(), b.inbox());
    EXPECT_TRUE(items[0]->isFixed());
    EXPECT_EQ(uint32_t(items[0]->itemFlags()), CFavoritesBarItem::kFixedBits);
    EXPECT_EQ(items[0]->iconIndex(), 1u);
    EXPECT_EQ(items[4]->objectImage(), 65 + 338);
    EXPECT_EQ(items[5]->strArchive(), root + QStringLiteral("\\projects"));
    EXPECT_FALSE(items[5]->isFixed());
    EXPECT_EQ(items[5]->objectImage(), 3 + 63);  // shifted by the offset (property 2 missing)
    // "No image" is never shifted: the file-system picture comes from the store's cache.
    EXPECT_EQ(items[6]->objectImage(), -1);
    // Indexes from sheetCount() up lie outside the sheet, so this picture cannot be one of the
    // sheet's own.
    EXPECT_GE(int32_t(items[6]->iconIndex()), CFavoritesImages::sheetCount());
    EXPECT_TRUE(items[7]->isJob());

    // 8 buttons in 1003 points: the first three one point wider.
    b.bar.resize(1003, CFavoritesBar::kHeight);
    // 1003 / 8 is 125 with 3 left over, and those go to the first three buttons. The left edges
    // are 0, 126, 252, 378, 503 and so on; the sum of 1003 shows that the row has neither gap nor
    // overlap.
    int x = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->frame(), QRect(x, 0, i < 3 ? 126 : 125, CFavoritesBar::kHeight - 4));
        x += items[i]->frame().width();
    }
    EXPECT_EQ(x, 1003);
}

TEST(FavoritesBar, WithoutAConfigurationTheStandardFoldersStand)
{
    // No configuration is written here, and the bar must still report its items as loaded.
    BarServer b;
    ASSERT_TRUE(b.load());
    const QStringList titles = b.titles();
    EXPECT_TRUE(titles.contains(text("IDS_STDUSERIN")));
    EXPECT_TRUE(titles.contains(text("IDS_STDUSEROUT")));
    // The demo user has no common in-box and no web links.
    EXPECT_FALSE(titles.contains(text("IDS_STDUNDISTRIBUTED")));
    EXPECT_FALSE(titles.contains(text("IDS_STDUSERWBLINKS")));
}

// The buttons are made again at every logon; an unread count the server reported before that (the
// new account's in-box, on switching accounts) stays on the in-box button.
TEST(FavoritesBar, AnUnreadCountReportedBeforeTheButtonsAreMadeAgainStays)
{
    BarServer b;
    ASSERT_TRUE(b.load());
    // Keeping this pointer holds the old item in memory, so its address cannot be used again and
    // the later comparison really tells the two items apart.
    const FavoritesBarItemPtr before = b.bar.getItemByType(NodeFlag::InBox);
    ASSERT_NE(before, nullptr);
    before->setUnreadCount(9);
    ASSERT_TRUE(b.load());
    const FavoritesBarItemPtr after = b.bar.getItemByType(NodeFlag::InBox);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The count went onto the old item, and the new one must take it over by its type. The out-box
    // still has 0, so the count does not spread to another button.
    EXPECT_EQ(after->unreadCount(), 9);
    const FavoritesBarItemPtr outbox = b.bar.getItemByType(NodeFlag::OutBox);
    ASSERT_NE(outbox, nullptr);
    EXPECT_EQ(outbox->unreadCount(), 0);
}

TEST(FavoritesBar, SevenButtonsShareAThousandPoints)
{
    std::vector<FavoritesBarItemPtr> items;
    for (int i = 0; i < 7; ++i)
        items.push_back(std::make_shared<CFavoritesBarItem>(QString::number(i), 0, 0, 0));
    // 1000 / 7 is 142 with 6 left over, so six buttons get 143 points. The last starts at 6 * 143
    // = 858 and ends at 858 + 142 = 1000. The height is 54 less 4.
    CFavoritesBar::reorderItemFrames(items, 1000, 54);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(items[size_t(i)]->frame(), QRect(143 * i, 0, i < 6 ? 143 : 142, 50)) << i;
}

TEST(FavoritesBar, BadgeByCount)
{
    using B = CFavoritesBarItem::Badge;
    // Counts of zero or less give no badge, a single digit the round one of 26 points. From 10 on
    // the badge stretches with the text width passed in: 26 + 14 - 6 = 34. That width is given and
    // not measured, so "12.345" gets the same 34, with a dot between the thousands.
    const struct
    {
        int32_t count;
        B::Kind kind;
        const char* text;
        int width;
    } rows[] = {{-3, B::None, "", 0}, {0, B::None, "", 0}, {9, B::Round, "9", 26}, {10, B::Stretched, "10", 26 + 14 - 6},
                {12345, B::Stretched, "12.345", 26 + 14 - 6}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        const B badge = CFavoritesBarItem::badgeFor(r.count, 14);
        EXPECT_EQ(badge.kind, r.kind);
        EXPECT_EQ(badge.text, QString::fromLatin1(r.text));
        EXPECT_EQ(badge.width, r.width);
    }
}

TEST(FavoritesBar, ClicksSelectFoldersAndTheLoadedFolderIsMarked)
{
    BarServer b;
    ASSERT_TRUE(b.load(800));
    b.bar.show();
    // The clicks and the marks below use the buttons 0 to 2.
    ASSERT_GE(b.bar.arrItems().size(), 3u);
    QStringList posted;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &b.bar, [&](const BusNotification& n) {
        // The check of the sender leaves out folder selections posted by anything other than this
        // bar.
        if (n.message() == JixMessage::SelectFolder && n.sender() == &b.bar)
            posted << n.parameter().toString();
    });
    // A press on one button and a release on another post nothing.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, b.centreOf(0));
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, b.centreOf(1));
    EXPECT_TRUE(posted.isEmpty());
    // A click asks for its folder and marks nothing itself.
    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, b.centreOf(1));
    // The list must hold exactly one path, so a click that posted twice would fail too.
    EXPECT_EQ(posted, QStringList{b.bar.arrItems()[1]->strArchive()});
    for (const FavoritesBarItemPtr& item : b.bar.arrItems())
        EXPECT_FALSE(item->isChecked());
    // The main view's "loaded" marks the folder's button; neither the first button nor the one after
    // the marked one shows the dark line.
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::FolderLoaded, QVariant(b.bar.arrItems()[1]->strArchive().toUpper()));
    const auto& items = b.bar.arrItems();
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[0]->noBlackBorder());
    EXPECT_FALSE(items[1]->noBlackBorder());
    EXPECT_TRUE(items[2]->noBlackBorder());
    // The observer writes to the local list "posted", which is destroyed before the bar, so it has
    // to be removed while both still exist.
    NotificationCenter::defaultCenter().removeObserver(&b.bar, kNotifyJixInternal);
}

TEST(FavoritesBar, AHoveredButtonGlowsUntilThePointerLeaves)
{
    BarServer b;
    ASSERT_TRUE(b.load(800));
    b.bar.show();
    const QPoint at = b.centreOf(0);
    QMouseEvent move(QEvent::MouseMove, at, b.bar.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The event goes straight to the bar, so the result does not depend on where the real pointer
    // is.
    QCoreApplication::sendEvent(&b.bar, &move);
    EXPECT_TRUE(waitFor([&] { return b.bar.arrItems()[0]->isMouseOver() && b.bar.isGlowing(); }));
    // The glow is built up over time, so the fade value is awaited and not read at once.
    EXPECT_TRUE(waitFor([&] { return b.bar.arrItems()[0]->fadeValue() > 0; }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&b.bar, &leave);
    // Leaving does not have to end the glow at once; the wait gives it time to fade out.
    EXPECT_TRUE(waitFor([&] { return !b.bar.isGlowing(); }));
}

TEST(FavoritesBar, TheContextMenuTicksWhereTheBarIs)
{
    CFavoritesBar bar;
    // The caller owns the menu, so it is held in a unique_ptr. The bar needs no account for it.
    std::unique_ptr<QMenu> menu(bar.newContextMenu(nullptr));
    const QList<QAction*> top = menu->actions();
    // The menu has a single entry that opens a submenu with the two places, top first and then
    // bottom.
    ASSERT_EQ(top.size(), 1);
    ASSERT_NE(top[0]->menu(), nullptr);
    const QList<QAction*> choices = top[0]->menu()->actions();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0]->text(), text("IDS_FAVBAR_TOP"));
    EXPECT_FALSE(choices[0]->isChecked());
    EXPECT_TRUE(choices[1]->isChecked());  // the bottom without an application
}
