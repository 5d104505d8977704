/*
 * Checks the combo box that remembers earlier texts and the filling of the priority and flag
 * pop-ups. The history tests write numbered entries into the profile store, let a combo box load,
 * save or remove them, and then read the store back by another route, so that what was written is
 * checked and not just what the combo shows. Tests that touch the store create a ProfileHome
 * first, in each round of a loop, so that rows do not see each other's entries. The pop-up tests
 * share a fixture that sets up texts and pictures and takes back the global settings afterwards.
 */
#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/CustomControls/CustomComboBox.h"
#include "Common/ToolbarImage.h"
#include "ProfileHome.h"
#include "Platform/PreferencesStore.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "StringTableFixture.h"
#include "support/TestPaths.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

const char* const kSection = "MessageEditor\\Settings";
const QString kAbsent = QStringLiteral("<absent>");

// The stored text itself, so that an empty end mark is told apart from a missing entry.
QString stored(int position)
{
    // The domain given here ends in the same text as kSection, and the key is the prefix plus the
    // position. If the section or the key prefix changes on the writing side, this call must
    // change with it, or each entry would look absent.
    const QVariant value =
        PreferencesStore::copyValue(QStringLiteral("MRUSubject%1").arg(position),
                                    QStringLiteral("com.pelquin.Qorvel.qz-Client.MessageEditor\\Settings"),
                                    PreferencesStore::Host::Current);
    return value.isValid() ? value.toString() : kAbsent;
}

// Writes just the positions given and adds no end mark. A test that wants one puts an empty text
// into the map, as the row "entry 2 empty" does.
void store(const std::map<int, QString>& entries)
{
    for (const auto& [position, text] : entries)
        WriteProfileString(kSection, QByteArray("MRUSubject" + QByteArray::number(position)).constData(), text);
}

// Numbers the texts from 0 without gaps. An empty list gives an empty map, so nothing at all is
// written.
std::map<int, QString> storeOf(QStringList texts)
{
    std::map<int, QString> entries;
    for (int i = 0; i < texts.size(); ++i)
        entries[i] = texts[i];
    return entries;
}

QStringList entries(const QComboBox& combo)
{
    QStringList list;
    for (int i = 0; i < combo.count(); ++i)
        list << combo.itemText(i);
    return list;
}

QStringList split(const char* spaced)
{
    // Skipping empty parts makes "" an empty list and not a list with one empty text, which the
    // rows with nothing stored depend on.
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// What is stored from position 0 until the first position that holds no text (at most `upTo`).
QStringList storedList(int upTo = 10)
{
    QStringList list;
    for (int i = 0; i < upTo; ++i) {
        const QString v = stored(i);
        // A missing entry ends the walk, but an empty one is listed as <end> and the walk goes on.
        // Leftovers stored directly behind the end mark would therefore show up in the comparison.
        if (v == kAbsent)
            break;
        list << (v.isEmpty() ? QStringLiteral("<end>") : v);
    }
    return list;
}

std::unique_ptr<CComboBox> subjectCombo()
{
    auto combo = std::make_unique<CComboBox>();
    // The key has to be set before loading, because the entries are looked up under it; without a
    // key the list stays empty.
    combo->setSzKey(QStringLiteral("MRUSubject"));
    combo->loadMRUList();
    return combo;
}

TEST(HistoryCombo, SavePutsTheTextFirstOnce)
{
    const struct
    {
        const char* stored;
        const char* text;
        const char* after;  // entries, then what the store holds
        // With "a b c" and the text "b", the entry moves from position 1 to 0 and the end mark
        // lands at 3. In the row with the empty text no <end> appears, which shows that the store
        // was not written.
        const char* inStore;
    } rows[] = {
        {"a b c", "b", "b a c", "b a c <end>"},
        {"a b c", "d", "d a b c", "d a b c <end>"},
        {"a b c", "B", "B a b c", "B a b c <end>"},  // exact comparison
        {"a b c", "", "a b c", "a b c"},            // nothing is stored
        {"", "a", "a", "a <end>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.stored) + " + " + r.text);
        ProfileHome home;
        store(storeOf(split(r.stored)));
        auto combo = subjectCombo();
        combo->setEditText(QString::fromLatin1(r.text));
        combo->saveMRUList();
        EXPECT_EQ(entries(*combo), split(r.after));
        EXPECT_EQ(storedList(), split(r.inStore));
        // What the user typed stays in the field.
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(r.text));
    }
}

TEST(HistoryCombo, LoadStopsAtTheEmptyEntryOrAHundred)
{
    const struct
    {
        const char* what;
        std::map<int, QString> entries;
        int loaded;
    } rows[] = {
        {"150 entries without an end mark", [] {
             // The function is called on the spot to build the map. 150 entries without an empty
             // one mean that just the limit can stop the loading.
             std::map<int, QString> m;
             for (int i = 0; i < 150; ++i)
                 m[i] = QStringLiteral("subject %1").arg(i);
             return m;
         }(),
         100},
        {"entry 2 empty", {{0, "a"}, {1, "b"}, {2, ""}, {3, "c"}, {4, "d"}}, 2},
        {"nothing stored", {}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ProfileHome home;
        store(r.entries);
        auto combo = subjectCombo();
        combo->setEditText(QStringLiteral("typed"));
        // The combo has already loaded once, so this second load also shows that entries are
        // replaced and not appended: the count stays 2, not 4, for the row with entry 2 empty.
        combo->loadMRUList();
        ASSERT_EQ(combo->count(), r.loaded);
        if (r.loaded > 0) {
            // For the long row this is item 99, "subject 99", so the first hundred are kept and in
            // their order.
            EXPECT_EQ(combo->itemText(r.loaded - 1), r.entries.at(r.loaded - 1));
        }
        EXPECT_EQ(combo->currentText(), QStringLiteral("typed"));
    }
}

TEST(HistoryCombo, RemovingAnEntryRewritesTheStoreOnlyWhileOneIsSelected)
{
    ProfileHome home;
    store(storeOf(split("a b c")));
    auto combo = subjectCombo();
    combo->removeItemAtIndex(1);  // nothing selected
    EXPECT_EQ(entries(*combo), split("a b c"));

    combo->setCurrentIndex(0);
    combo->removeItemAtIndex(1);
    EXPECT_EQ(entries(*combo), split("a c"));
    // "c" moves down from position 2 to 1 and the end mark takes its old place, so a later load
    // stops after two entries.
    EXPECT_EQ(storedList(), split("a c <end>"));
    combo->setCurrentIndex(0);
    // Index 5 lies behind the last entry. Although an entry is selected, the list stays as it is.
    combo->removeItemAtIndex(5);
    EXPECT_EQ(entries(*combo), split("a c"));
}

TEST(HistoryCombo, WithoutAKeyNothingIsStored)
{
    ProfileHome home;
    store(storeOf(split("a b")));
    CComboBox combo;
    combo.loadMRUList();
    EXPECT_EQ(combo.count(), 0);
    combo.setEditText(QStringLiteral("x"));
    combo.saveMRUList();
    // The store still holds "a b" without an end mark, so saving without a key wrote nothing under
    // the other key either.
    EXPECT_EQ(storedList(), split("a b"));
    EXPECT_TRUE(combo.szKeyWithUTF8Encoding().isEmpty());
}

// A delegate with a fixed answer that counts how often it is asked.
class History : public QObject, public CComboBoxHistory
{
public:
    explicit History(bool enabled) : enabled(enabled) {}
    bool isHistoryEnabled(CComboBox*) override
    {
        ++asked;
        return enabled;
    }
    bool enabled;
    int asked = 0;
};

TEST(HistoryCombo, DelegateMayKeepTheListClosed)
{
    const struct
    {
        const char* what;
        // An empty optional means that no delegate is set, which must behave like a yes.
        std::optional<bool> delegateAnswer;
        bool opens;
    } rows[] = {{"no delegate", {}, true}, {"delegate says yes", true, true}, {"delegate says no", false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ProfileHome home;
        store(storeOf(split("first second")));
        auto combo = subjectCombo();
        History history(r.delegateAnswer.value_or(true));
        if (r.delegateAnswer)
            combo->setHistoryDelegate(&history);
        combo->resize(200, 22);
        combo->show();
        combo->setEditText(QStringLiteral("hello"));

        // In a combo 200 wide and 22 high this point is 10 pixels from the right edge and halfway
        // down, on the arrow and not on the text.
        QTest::mouseClick(combo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(190, 11));
        EXPECT_EQ(combo->view()->isVisible(), r.opens);
        // One click must ask once; a second question would reach the user as a repeated prompt if
        // the delegate asks by dialog.
        EXPECT_EQ(history.asked, r.delegateAnswer ? 1 : 0);
        combo->hidePopup();

        // The text part still takes the click and places the cursor.
        combo->lineEdit()->setCursorPosition(5);
        // The cursor was put behind "hello" at 5, so finding it at 0 proves that this click near
        // the left edge was handled.
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 11));
        EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0);
        EXPECT_FALSE(combo->view()->isVisible());
    }
}

// The own arrow hides the style's drop-down button whole: no edge of its frame shows above or below.
TEST(HistoryCombo, OwnArrowCoversTheStylesButton)
{
    const QColor background(250, 250, 250);
    const QColor arrow(90, 90, 90);
    CComboBox combo;
    combo.setShowAlternateArrowAndBackground(true, false, background, arrow);
    combo.resize(200, 18);
    combo.show();
    const QImage shot = combo.grab().toImage();
    const QRect column(combo.width() - 20, 0, 20, combo.height());
    // At a width of 200 the column covers x 180 to 199 and the arrow's box x 187 to 193, y 9 to
    // 12. Pixels inside the box are left out of the count, as the arrow need not fill it; its
    // centre (190, 10) is checked on its own.
    const QRect arrowBox(combo.width() - 13, 9, 7, 4);
    int other = 0;
    for (int y = column.top(); y <= column.bottom(); ++y)
        for (int x = column.left(); x <= column.right(); ++x)
            if (!arrowBox.contains(x, y) && shot.pixelColor(x, y) != background)
                ++other;
    EXPECT_EQ(other, 0);
    EXPECT_EQ(shot.pixelColor(arrowBox.center()), arrow);
}

class PopUpFill : public StringTableFixture
{
protected:
    void SetUp() override
    {
        useTables({{QStringLiteral("Resource"), "IDS_NIEDRIG=Low\nIDS_NORMAL=Normal\nIDS_HIGH=High\n"}});
        CImageToolbar::setImageFolder(qorvelBinDir() + QStringLiteral("/../share/qorvel/images"));
    }
    void TearDown() override
    {
        // The flag test installs a provider that refers to a local variable of the test. It has to
        // be removed before another test could call it.
        PopUpButtonCustom::setFlagsTextProvider(nullptr);
        CImageToolbar::setImageFolder(QString());
        StringTableFixture::TearDown();
    }
};

QImage iconImage(const QComboBox& popup, int index, QSize size)
{
    // Comparing two QImages fails when their formats differ, so both sides are brought to this
    // one.
    return popup.itemIcon(index).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(PopUpFill, PriorityListsLowNormalHigh)
{
    QComboBox popup;
    popup.addItem(QStringLiteral("old"));
    PopUpButtonCustom::fillPopupMenuForPriority(&popup);
    // The item "old" was added before filling, so a count of 3 shows that the pop-up is emptied
    // first.
    ASSERT_EQ(popup.count(), 3);
    EXPECT_EQ(entries(popup), QStringList({"Low", "Normal", "High"}));
    // The priority constants serve directly as item positions in the list.
    const QColor low = popup.itemData(PopUpButtonCustom::kPriorityLow, Qt::ForegroundRole).value<QColor>();
    const QColor high = popup.itemData(PopUpButtonCustom::kPriorityHigh, Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(low.saturation(), 0);
    EXPECT_NEAR(low.valueF(), 0.5, 0.01);
    EXPECT_EQ(high, QColor(Qt::red));
    const QSize size(16, 16);
    EXPECT_EQ(iconImage(popup, 2, size),
              CImageToolbar::newToolbarImageFromIndex(80).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(PopUpFill, FlagNamesComeFromTheProvider)
{
    QComboBox popup;
    PopUpButtonCustom::fillPopupMenuForFlags(&popup);
    EXPECT_EQ(popup.count(), 0);  // nobody provides names yet

    int asked = 0;
    PopUpButtonCustom::setFlagsTextProvider([&asked] {
        ++asked;
        return QStringList({"No flag", "Urgent", "Call back"});
    });
    PopUpButtonCustom::fillPopupMenuForFlags(&popup);
    // The names are fetched once for the whole list, not once per item.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(entries(popup), QStringList({"No flag", "Urgent", "Call back"}));

    const QSize flagSize = CImageToolbar::getTBFlags()->imageSize().toSize();
    ASSERT_EQ(flagSize, QSize(15, 14));
    const QImage none = iconImage(popup, 0, flagSize);
    EXPECT_EQ(none.size(), flagSize);
    // "No flag" gets a fully transparent picture of the normal flag size, which keeps its text in
    // line with the others. The flag pictures start at item 1, so item n shows picture n - 1.
    bool allClear = true;
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x)
            allClear = allClear && qAlpha(none.pixel(x, y)) == 0;
    EXPECT_TRUE(allClear);
    const QImage first = CImageToolbar::newFlagsImageFromIndex(0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(iconImage(popup, 1, flagSize), first);
    EXPECT_EQ(iconImage(popup, 2, flagSize),
              CImageToolbar::newFlagsImageFromIndex(1).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
