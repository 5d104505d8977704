// The completion pop-up on its own: the order of its rows, when an open list takes a new result, its
// height and where its window stands; and the display text of a token.
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactPopupList.h"
#include "Client/Contacts/ContactTokenElement.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Platform/BottomLeft.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The pointers own nothing: the text must live until collectionOf() has copied it into QStrings.
struct Entry
{
    const char* name;
    const char* address;
    int32_t priority;
};

// Ids count up from 1 in the order of the entries, so an id tells the place an element had before
// sorting.
CApiContactElementCollectionPtr collectionOf(const std::vector<Entry>& entries, const QString& filter = QStringLiteral("a"))
{
    auto collection = std::make_shared<CApiContactElementCollection>();
    collection->setFilterString(filter);
    int32_t id = 1;
    for (const Entry& e : entries) {
        auto element = std::make_shared<CApiContactElement>();
        element->setElementID(id++);
        element->setDisplayName(QString::fromUtf8(e.name));
        element->setAddress(QString::fromUtf8(e.address));
        element->setPriority(e.priority);
        collection->addElement(element);
    }
    return collection;
}

// The numbers are padded to three digits, so 7 gives "Kontakt 007" and order by name is order by
// number. No two names are equal, so no row falls out as a repeat and the list shows exactly count
// rows.
CApiContactElementCollectionPtr manyEntries(int count)
{
    std::vector<Entry> entries;
    static std::vector<QByteArray> names;
    names.clear();
    for (int i = 0; i < count; ++i)
        names.push_back(QStringLiteral("Kontakt %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8());
    // A second loop, because the pointers into the names are taken only once the vector has
    // stopped growing.
    for (const QByteArray& name : names)
        entries.push_back({name.constData(), "k@x.example", 1});
    return collectionOf(entries);
}

QStringList rowsOf(const ContactPopupRows& rows)
{
    QStringList out;
    for (const auto& e : rows.elements)
        out << QStringLiteral("%1 <%2> %3").arg(e->getDisplayName(), e->getAddress()).arg(e->priority());
    return out;
}

// The field is a child of the window, which deletes it. The members are destroyed in reverse
// order, so the window goes before the profile home.
struct Popup : ::testing::Test
{
    ProfileHome home;
    QWidget window;
    CContactTokenField* field = new CContactTokenField(&window);

    Popup()
    {
        // The field ends at 30 + 24 = 54 of the window's 200 points; the tests of the position
        // count on these numbers.
        field->setGeometry(20, 30, 300, 24);
        window.resize(400, 200);
        window.move(50, 50);
        window.show();
    }
    // Runs before the members are destroyed, while the field and its completion still exist.
    ~Popup() override { field->completion().closeDropDownList(); }
    // -1 means no pop-up at all, which a test can tell from a list with 0 rows.
    int rows() const { return field->completion().popup() ? field->completion().popup()->itemCount() : -1; }
    // Null in two cases: there is no pop-up, or the pop-up has no window at present.
    CPopupWindow* popupWindow() const { return field->completion().popup() ? field->completion().popup()->popupWindow() : nullptr; }
};

}  // namespace

// Priority is the first key of the finished order, so Carla (1) stands before Bernd (10000). Of
// two rows that differ only in letter case the one with the lower priority number stays: "Anna
// Berger" with 1, not "anna Berger" with 2.
TEST(ContactPopupRows, SortedByNameAndAddressWithoutRepeatsThenByPriority)
{
    const ContactPopupRows rows = PrepareContactPopupRows(*collectionOf({
        {"Zoe Berg", "zoe@x.example", 10000},    // a server user
        {"anna Berger", "ANNA@x.example", 2},     // the same as the next but for letter case
        {"Anna Berger", "anna@x.example", 1},
        {"Anna Berger", "a.berger@y.example", 1}, // the same name, another address
        {"Bernd Kurz", "bernd@x.example", 10000},
        {"Carla Dorn", "carla@x.example", 1},
    }));
    EXPECT_EQ(rowsOf(rows), (QStringList{
                                QStringLiteral("Anna Berger <a.berger@y.example> 1"),
                                QStringLiteral("Anna Berger <anna@x.example> 1"),
                                QStringLiteral("Carla Dorn <carla@x.example> 1"),
                                QStringLiteral("Bernd Kurz <bernd@x.example> 10000"),
                                QStringLiteral("Zoe Berg <zoe@x.example> 10000"),
                            }));
}

TEST(ContactPopupRows, TheFirstRowsOfALargeResultBeginTheWholeList)
{
    std::vector<Entry> entries;
    static std::vector<QByteArray> names;
    names.clear();
    for (int i = 0; i < 40; ++i)
        names.push_back(QStringLiteral("Name %1").arg(39 - i, 2, 10, QLatin1Char('0')).toUtf8());
    // Name and priority run against each other: i = 38 is "Name 01" with priority 1, i = 39 is
    // "Name 00" with 10000. The odd names therefore fill rows 0 to 19 and the even ones begin at
    // row 20.
    for (int i = 0; i < 40; ++i)
        entries.push_back({names[size_t(i)].constData(), "same@x.example", i % 2 ? 10000 : 1});
    // Repeats of rows, in another letter case and of a later priority: left out wherever they are.
    entries.push_back({"NAME 00", "SAME@x.example", 10000});
    entries.push_back({"name 01", "same@X.example", 2});
    const auto collection = collectionOf(entries);
    ContactPopupOrder order(*collection);
    const ContactPopupRows all = order.allRows();
    EXPECT_TRUE(all.complete);
    // 42 entries less the two repeats.
    ASSERT_EQ(all.elements.size(), 40u);
    EXPECT_EQ(all.elements[0]->getDisplayName(), QStringLiteral("Name 01"));  // priority 1 first
    EXPECT_EQ(all.elements[20]->getDisplayName(), QStringLiteral("Name 00"));
    const ContactPopupRows first = order.firstRows(8);
    EXPECT_FALSE(first.complete);
    // The loop below compares the pointers, so the short answer must hold the very same elements
    // as the whole one, not just equal texts.
    ASSERT_EQ(first.elements.size(), 8u);
    for (size_t i = 0; i < first.elements.size(); ++i)
        EXPECT_EQ(first.elements[i], all.elements[i]) << i;
    // 42 is the number of entries with the repeats; only 40 rows exist, so nothing is left out and
    // the answer counts as complete.
    EXPECT_TRUE(order.firstRows(42).complete);
}

// Only the first comma is replaced, together with the blanks around it, and the ends are trimmed:
// "a, b, c" keeps its second comma.
TEST(ContactTokenElement, ACommaBetweenLastAndFirstNameIsShownAsABlank)
{
    const struct
    {
        const char* text;
        const char* shown;
    } rows[] = {
        {"Berger, Anna", "Berger Anna"},
        {"Berger ,  Anna ", "Berger Anna"},
        {"Anna Berger", "Anna Berger"},
        {"a, b, c", "a b, c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CContactTokenElement token;
        token.setDisplayText(QString::fromUtf8(row.text));
        EXPECT_EQ(token.displayText(), QString::fromUtf8(row.shown));
    }
}

TEST_F(Popup, AnOpenListTakesOnlySmallResults)
{
    // Nothing found: no pop-up.
    field->completion().showDropDownList(collectionOf({}), QStringLiteral("a"));
    EXPECT_EQ(field->completion().popup(), nullptr);
    EXPECT_FALSE(field->completion().isPopupShown());

    field->completion().showDropDownList(collectionOf({{"A", "a@x", 1}, {"B", "b@x", 1}, {"C", "c@x", 1}}), QStringLiteral("a"));
    ASSERT_TRUE(field->completion().isPopupShown());
    EXPECT_EQ(rows(), 3);
    ASSERT_NE(popupWindow(), nullptr);
    EXPECT_TRUE(popupWindow()->isVisible());
    // The first row is chosen.
    QString address;
    field->completion().popup()->getSelectedAddress(address);
    EXPECT_EQ(address, QStringLiteral("a@x"));

    // 101 rows are one too many for an open list: it keeps its 3 old rows. The next call shows
    // that 100 are still taken.
    field->completion().showDropDownList(manyEntries(101), QStringLiteral("a"));
    EXPECT_EQ(rows(), 3);
    field->completion().showDropDownList(manyEntries(100), QStringLiteral("a"));
    EXPECT_EQ(rows(), 100);
    // A refresh that leaves no rows closes the pop-up.
    field->completion().showDropDownList(collectionOf({}), QStringLiteral("a"));
    EXPECT_EQ(field->completion().popup(), nullptr);
    EXPECT_FALSE(field->completion().isPopupShown());
    // Without an open pop-up a large result fills a new one.
    field->completion().showDropDownList(manyEntries(101), QStringLiteral("a"));
    EXPECT_EQ(rows(), 101);
}

// Typing on refreshes the open list; the rows keep their pictures and the texts stay right of them.
TEST_F(Popup, TheTextsStandRightOfThePicturesAfterTheListIsRefreshed)
{
    const std::vector<Entry> entries = {{"Bernd Kurz", "bernd@x.example", 1}, {"Berta Lang", "berta@x.example", 1}};
    field->completion().showDropDownList(collectionOf(entries, QStringLiteral("B")), QStringLiteral("B"));
    ASSERT_TRUE(field->completion().isPopupShown());
    CContactPopupList* list = field->completion().popup()->list();
    // The name line between the picture's right edge and the texts' start is empty; the name follows.
    const auto namesBesidePictures = [&] {
        // The top 18 lines of the viewport hold the name of the first row; the list is drawn into
        // an image so that its pixels can be read.
        const QImage row = list->viewport()->grab(QRect(0, 0, list->viewport()->width(), 18)).toImage();
        const auto dark = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = 2; y < row.height(); ++y)
                    if (qGray(row.pixel(x, y)) < 90)
                        return true;
            return false;
        };
        // The picture starts at 5 and is 28 wide, the texts start at 5 + 35 = 40. Columns 34 to 39
        // must hold no dark pixel and columns 40 to 79 at least one.
        return !dark(5 + 28 + 1, 5 + 35) && dark(5 + 35, 5 + 35 + 40);
    };
    EXPECT_TRUE(namesBesidePictures());
    field->completion().showDropDownList(collectionOf(entries, QStringLiteral("Be")), QStringLiteral("Be"));
    // The lambda goes on using the old pointer, so the test stops here if the refresh has put
    // another list in its place.
    ASSERT_EQ(field->completion().popup()->list(), list);
    EXPECT_TRUE(namesBesidePictures());
    EXPECT_TRUE(list->imagesPresent());
}

// In a large font the address line is whole: the row and the window grow with it, and nothing of
// the text reaches the row's last lines.
TEST_F(Popup, TheAddressLineIsWholeInALargeFont)
{
    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPointSize(16);
    // This font holds for the whole application, so the old one is put back at the end, after the
    // list is closed.
    QApplication::setFont(large);
    // The address has letters with descenders (g, q, p), the parts that a row too low would cut
    // off.
    field->completion().showDropDownList(collectionOf({{"Bernd Kurz", "bergqvist@x.example", 1}}, QStringLiteral("B")),
                            QStringLiteral("B"));
    ASSERT_NE(popupWindow(), nullptr);
    CContactPopupList* list = field->completion().popup()->list();
    const int row = list->rowHeight(0);
    EXPECT_GT(row, CContactPopupList::kContactRowHeight);
    EXPECT_GE(popupWindow()->height(), row);
    const QImage image = list->viewport()->grab(QRect(0, 0, list->viewport()->width(), row)).toImage();
    // The limit of 170 is higher than the 90 used for names above, so paler strokes count as ink
    // too.
    const auto inkOn = [&](int y) {
        for (int x = 5 + 35; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 170)
                return true;
        return false;
    };
    bool address = false;
    // The address stands in the lower half of the row; one line with ink between there and the
    // last three lines is enough.
    for (int y = row / 2; y < row - 3; ++y)
        address = address || inkOn(y);
    EXPECT_TRUE(address);
    EXPECT_FALSE(inkOn(row - 2)) << "the address's descenders are cut by the row's end";
    field->completion().closeDropDownList();
    QApplication::setFont(saved);
}

TEST_F(Popup, TheWindowHangsUnderTheFieldAndIsAtMost500High)
{
    field->completion().showDropDownList(manyEntries(20), QStringLiteral("a"));
    ASSERT_NE(popupWindow(), nullptr);
    // 20 rows would need more than the limit, so the height stops at 500.
    EXPECT_EQ(popupWindow()->size(), QSize(CContactPopup::kWidth, 500));
    // In the field's window's bottom-left terms, the window's top-left corner is the field's
    // bottom-left corner.
    const QPoint fieldBottomLeft = field->mapToGlobal(QPoint(0, field->height()));
    EXPECT_EQ(popupWindow()->pos(), fieldBottomLeft);
    // Counted from the bottom of the 200 high window, the field's lower edge is at 200 - 30 - 24 =
    // 146.
    const QPointF bottomLeft = BottomLeft::fromTopLeft(QPointF(window.mapFromGlobal(popupWindow()->pos())), window.height());
    EXPECT_EQ(bottomLeft, QPointF(20, 200 - 30 - 24));

    // Fewer rows: the top edge stays.
    field->completion().showDropDownList(manyEntries(2), QStringLiteral("a"));
    EXPECT_EQ(popupWindow()->geometry(),
              QRect(fieldBottomLeft, QSize(CContactPopup::kWidth, 2 * field->completion().popup()->list()->contactRowHeight())));
    // A list that adds up to less than 20 points closes the window.
    field->completion().popup()->setFilter(QStringLiteral("a"), collectionOf({}));
    EXPECT_EQ(popupWindow(), nullptr);
}

TEST_F(Popup, WithoutRoomBelowTheWindowStandsOnTheFieldAndGrowsUpwards)
{
    const QRect screen = window.screen()->availableGeometry();
    // The window's top goes 120 points above the screen's end and the field ends 54 further down,
    // which leaves at most about 66 points below it, too few for ten rows.
    window.move(screen.left() + 10, screen.bottom() - 120);
    // The window system may carry out a move later, so the place is awaited before the list is
    // opened.
    ASSERT_TRUE(waitFor([&] { return window.geometry().bottom() > screen.bottom() - 200; }));
    field->completion().showDropDownList(manyEntries(10), QStringLiteral("a"));
    ASSERT_NE(popupWindow(), nullptr);
    EXPECT_FALSE(popupWindow()->shouldResizeBottom());
    const int fieldTop = field->mapToGlobal(QPoint(0, 0)).y();
    // QRect::bottom() is the last line inside the rectangle, top + height - 1; adding 1 gives the
    // edge that touches the field.
    EXPECT_EQ(popupWindow()->geometry().bottom() + 1, fieldTop);
    const int row = field->completion().popup()->list()->contactRowHeight();
    EXPECT_EQ(popupWindow()->height(), std::min(10 * row, 500));
    // With fewer rows the lower edge stays on the field and the top edge comes down.
    field->completion().showDropDownList(manyEntries(3), QStringLiteral("a"));
    EXPECT_EQ(popupWindow()->geometry().bottom() + 1, fieldTop);
    EXPECT_EQ(popupWindow()->height(), 3 * row);
}
