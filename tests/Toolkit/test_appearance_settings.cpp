/*
 * Checks the layout settings in both directions: values written straight into the profile store
 * are loaded with LoadLayoutInfo and read through the getters, and values given to the setters are
 * read back from the getters and the store. Each table row has its own ProfileHome, so a row
 * starts without what earlier ones stored.
 */
#include "Common/Appearance.h"
#include "ProfileHome.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Stored
{
    // An empty optional leaves its key unwritten, so loading has to fall back to a default; a 0 is
    // stored like any other value.
    std::optional<int32_t> layout, alpha, surface;
};

void store(const Stored& s)
{
    if (s.layout)
        WriteProfileInt32("Settings", REG_LAYOUT, *s.layout);
    if (s.alpha)
        WriteProfileInt32("Settings", REG_LAYOUT_ALPHA, *s.alpha);
    if (s.surface)
        WriteProfileInt32("Settings", REG_LAYOUTINDEX, *s.surface);
}

TEST(AppearanceSettings, StoredValuesReadAsTheUserLeftThem)
{
    const struct
    {
        const char* name;
        Stored stored;
        const char* theme;
        // The number stays as stored even if no theme has it: 9 and -1 are kept while the name
        // falls back to Ocean Drive.
        int32_t themeNumber;
        float alpha;
        bool grey;
        uint16_t surface;
    } rows[] = {
        {"nothing stored", {}, "Ocean Drive", 0, 0.0f, true, 3},
        {"theme 4, 19 percent", {4, 19, 1}, "Sunset", 4, 0.19f, true, 1},
        // The float 0.2 lies just above 0.2, so it shows the coloured pictures.
        {"20 percent", {8, 20, 0}, "Anemone", 8, 0.2f, false, 0},
        {"theme past the last", {9, 100, 4}, "Ocean Drive", 9, 1.0f, false, 4},
        {"negative theme", {-1, 55, 7}, "Ocean Drive", -1, 0.55f, false, 7},
        // A surface beyond 16 bits keeps its low bits.
        {"surface out of range", {2, 0, 65537}, "Rain Forest", 2, 0.0f, true, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ProfileHome home;
        store(r.stored);
        LoadLayoutInfo();
        EXPECT_STREQ(CurrentLayoutInfo().name, r.theme);
        EXPECT_EQ(GetCurrentThemeNumber(), r.themeNumber);
        EXPECT_FLOAT_EQ(GetThemeAlphaValue(), r.alpha);
        EXPECT_EQ(IsGreySaturation(GetThemeAlphaValue()), r.grey);
        EXPECT_EQ(GetSurfaceIndex(), r.surface);
    }
}

TEST(AppearanceSettings, SettersTakeEffectAtOnceAndAreStored)
{
    const struct
    {
        float alpha;
        // The percentage is cut off, not rounded: 0.557 is stored as 55, while the getter returns
        // the exact value set.
        int32_t storedPercent;
    } rows[] = {{0.557f, 55}, {0.999f, 99}, {0.0f, 0}, {1.0f, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.alpha);
        ProfileHome home;
        SetThemeAlphaValue(r.alpha);
        EXPECT_FLOAT_EQ(GetThemeAlphaValue(), r.alpha);
        // No row expects -5, so a setter that stored nothing fails here.
        EXPECT_EQ(GetProfileInt32("Settings", REG_LAYOUT_ALPHA, -5), r.storedPercent);
    }

    ProfileHome home;
    SetCurrentThemeNumber(12);
    EXPECT_STREQ(CurrentLayoutInfo().name, "Ocean Drive");
    EXPECT_EQ(GetProfileInt32("Settings", REG_LAYOUT, -5), 12);
    SetCurrentThemeNumber(5);
    EXPECT_STREQ(CurrentLayoutInfo().name, "Lavender");
    SetSurfaceIndex(2);
    EXPECT_EQ(GetSurfaceIndex(), 2);
    EXPECT_EQ(GetProfileInt32("Settings", REG_LAYOUTINDEX, -5), 2);
}

TEST(AppearanceSettings, ThemeNamesInOrder)
{
    // The names must be appended behind the existing entry.
    QStringList names{QStringLiteral("first")};
    GetThemeNames(&names);
    EXPECT_EQ(names, (QStringList{"first", "Ocean Drive", "Raspberry", "Rain Forest", "Pure Orange", "Sunset",
                                  "Lavender", "Desert", "Ice", "Anemone"}));
    GetThemeNames(nullptr);
}

}  // namespace
