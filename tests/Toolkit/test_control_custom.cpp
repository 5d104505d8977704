/*
 * Checks the number helpers for maps keyed by integer or by string, and the ControlCustom helpers
 * for widgets. The map tests store a value through one helper and read it through another, with
 * missing keys and values of the wrong type among the cases. The widget tests change a button
 * through ControlCustom and then look at the button itself: its text, its enabled state or the
 * pixels it draws.
 */
#include "Client/Categories/ControlCustom.h"
#include "Client/CustomControls/Button.h"
#include "PictureFixtures.h"
#include "StringTableFixture.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace DictionaryCustom;

TEST(IntKeyDictionary, MissingKeyReadsZeroLikeAStoredZero)
{
    IntKeyMap numbers;
    // The value comes first and the key second, so this stores 0 under key 4.
    setIntValueForIntKey(numbers, 0, 4);
    setIntValueForIntKey(numbers, 17, 5);
    setObjectForIntKey(numbers, QStringLiteral("text"), 6);
    QVariantMap named;
    setIntValueForKey(named, 0, QStringLiteral("zero"));
    // 5000000000 does not fit in 32 bits, so a helper that narrowed it on the way would be caught.
    setIntegerValueForKey(named, 5000000000LL, QStringLiteral("big"));
    named.insert(QStringLiteral("word"), QStringLiteral("abc"));

    const struct
    {
        const char* name;
        qint64 got;
        qint64 expected;
    } rows[] = {
        {"int key absent", intForIntKey(numbers, 3), 0},
        {"int key zero", intForIntKey(numbers, 4), 0},
        {"int key", intForIntKey(numbers, 5), 17},
        {"not a number", intForIntKey(numbers, 6), 0},
        {"object key absent", intForKey(named, QStringLiteral("none")), 0},
        {"object key zero", intForKey(named, QStringLiteral("zero")), 0},
        {"object key 64-bit", integerForKey(named, QStringLiteral("big")), 5000000000LL},
        {"object key not a number", integerForKey(named, QStringLiteral("word")), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
    // Reading the object does show that a key is missing, by an invalid QVariant, where the number
    // readers answer 0.
    EXPECT_FALSE(objectForIntKey(numbers, 3).isValid());
    EXPECT_EQ(objectForIntKey(numbers, 6).toString(), QStringLiteral("text"));
}

TEST(IntKeyDictionary, IntAndLongKeysOfOneValueAreOneKey)
{
    IntKeyMap map;
    setIntValueForIntKey(map, 7, -3);
    EXPECT_EQ(integerForIntegerKey(map, qint64(-3)), 7);
    // The 64-bit setter writes over the entry stored with an int key. The map keeps one entry for
    // -3, as the size check shows.
    setIntegerValueForIntegerKey(map, 8, qint64(-3));
    EXPECT_EQ(intForIntKey(map, -3), 8);
    EXPECT_EQ(map.size(), 1);
    setObjectForIntegerKey(map, QStringLiteral("x"), qint64(42));
    EXPECT_EQ(objectForIntKey(map, 42).toString(), QStringLiteral("x"));
    setObjectForIntKey(map, QStringLiteral("y"), 42);
    EXPECT_EQ(objectForIntegerKey(map, 42).toString(), QStringLiteral("y"));
    EXPECT_EQ(map.size(), 2);
}

class ControlHelpers : public StringTableFixture
{
};

TEST_F(ControlHelpers, ResourceTitleAndDisabling)
{
    useTables({{QStringLiteral("Resource"), "IDS_TEST_BUTTON=Connect\n"}});
    QPushButton button;
    ControlCustom::setResourceTitle(&button, QStringLiteral("IDS_TEST_BUTTON"));
    EXPECT_EQ(button.text(), QStringLiteral("Connect"));

    ControlCustom::setDisabled(&button, true);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(ControlCustom::isDisabled(&button));
    ControlCustom::setDisabled(&button, false);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(ControlCustom::isDisabled(&button));
}

// A button's title takes the colour; title attributes of its own still win.
TEST_F(ControlHelpers, TextColourColoursTheTitle)
{
    // True as soon as one pixel comes within 8 of the colour. Wide letters give strokes with some
    // fully coloured pixels, as smoothed edges alone might miss it.
    const auto hasColour = [](QWidget& w, const QColor& colour) {
        const QImage image = w.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (colourNear(pixelAt(image, x, y), colour, 8))
                    return true;
        return false;
    };
    CButton button;
    button.setText(QStringLiteral("WWWW"));
    button.resize(80, 24);
    EXPECT_FALSE(hasColour(button, QColor(255, 0, 0)));
    ControlCustom::setTextColor(&button, QColor(255, 0, 0));
    EXPECT_TRUE(hasColour(button, QColor(255, 0, 0)));
    button.setStringColor(QColor(0, 0, 255));
    EXPECT_FALSE(hasColour(button, QColor(255, 0, 0)));
    EXPECT_TRUE(hasColour(button, QColor(0, 0, 255)));
    // An empty format takes away the button's own blue. The red set earlier must still be stored
    // and show again.
    button.setStringAttributes(QTextCharFormat());
    EXPECT_TRUE(hasColour(button, QColor(255, 0, 0)));
}
