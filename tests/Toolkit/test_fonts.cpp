/*
 * Checks the program's font getters, the vertical shift for Tahoma and the attributes that each
 * kind of text line gets. Tables of rows pair a function with the expected result, and expectFont
 * compares both the name asked for and the family Qt really picks. The expected families are
 * DejaVu Sans and DejaVu Sans Mono, so both must be installed on the test machine. One test goes
 * further and registers a renamed font while running, to see whether the lookup notices families
 * that come and go.
 */
#include "Common/Appearance.h"
#include "Client/Categories/FontCustom.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

using namespace FontCustom;

namespace {

using FontFn = std::optional<QFont> (*)();

// A font keeps the name it was asked for and is drawn with the installed family of its alias.
void expectFont(const std::optional<QFont>& font, const char* name, const char* drawnWith, bool bold, qreal size)
{
    // A failed ASSERT leaves this helper alone, so the caller goes on with its next row. It must
    // come first because the lines below dereference the optional.
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->family(), QString::fromLatin1(name));
    const QFontInfo info(*font);
    // QFont::family() repeats the request while QFontInfo tells what the font database matched.
    // For the default bold font the first says "Lucida Grande Bold" and the second "DejaVu Sans"
    // with bold set.
    EXPECT_EQ(info.family(), QString::fromLatin1(drawnWith));
    EXPECT_EQ(info.bold(), bold);
    EXPECT_DOUBLE_EQ(font->pointSizeF(), size);
}

TEST(Fonts, NamedFontsResolveToInstalledFamilies)
{
    const struct
    {
        const char* operation;
        // A plain pointer to a getter without arguments. The getters that take a size do not fit
        // this type and are checked after the loop.
        FontFn fn;
        const char* name;
        const char* drawnWith;
        bool bold;
        qreal size;
    } rows[] = {
        {"default", getDefaultFont, "Lucida Grande", "DejaVu Sans", false, 12},
        {"default bold", getDefaultFontBold, "Lucida Grande Bold", "DejaVu Sans", true, 12},
        {"preview subject", getPreviewSubjectFont, "Tahoma Bold", "DejaVu Sans", true, 13},
        {"fixed width", getDefaultFixedWidthFont, "Andale Mono", "DejaVu Sans Mono", false, 13},
        {"grid sender", FontCustom::MGM_Sender, "Lucida Grande Bold", "DejaVu Sans", true, 13},
        {"grid sender viewed", MGM_SenderViewed, "Lucida Grande", "DejaVu Sans", false, 13},
        {"grid subject", FontCustom::MGM_Subject, "Lucida Grande", "DejaVu Sans", false, 12},
        {"grid subject viewed", FontCustom::MGM_SubjectViewed, "Lucida Grande", "DejaVu Sans", false, 12},
        {"grid preview", FontCustom::MGM_Preview, "Lucida Grande", "DejaVu Sans", false, 12},
        {"grid preview viewed", FontCustom::MGM_PreviewViewed, "Lucida Grande", "DejaVu Sans", false, 12},
        {"grid date", FontCustom::MGM_Date, "Lucida Grande", "DejaVu Sans", false, 11},
        {"grid date viewed", FontCustom::MGM_DateViewed, "Lucida Grande", "DejaVu Sans", false, 11},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.operation);
        expectFont(r.fn(), r.name, r.drawnWith, r.bold, r.size);
    }
    // A size of 9.5 shows that fractional points are kept and not rounded to whole ones.
    expectFont(getDefaultFontWithSize(9.5), "Lucida Grande", "DejaVu Sans", false, 9.5);
    expectFont(getDefaultBoldFontWithSize(20), "Lucida Grande Bold", "DejaVu Sans", true, 20);
}

TEST(Fonts, ControlSizePicksThePointSize)
{
    // 1 is the small control size, 2 the mini one; the regular size 0 and any other value give 12.
    const struct
    {
        // The row 0xFFFFFFFF is what -1 becomes as a 32-bit unsigned value; it falls to the
        // default of 12 like the unknown size 3.
        unsigned controlSize;
        qreal points;
    } rows[] = {{0, 12}, {1, 11}, {2, 10}, {3, 12}, {0xFFFFFFFF, 12}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.controlSize);
        expectFont(getDefaultFontWithControlSize(r.controlSize), "Lucida Grande", "DejaVu Sans", false, r.points);
    }
}

TEST(Fonts, FamilyNotInstalledGivesNoFont)
{
    // An unknown family must give an empty optional. Qt by itself would quietly substitute another
    // font, so a caller could not tell the difference.
    EXPECT_FALSE(fontWithName(QStringLiteral("Qorvel No Such Family"), 12).has_value());
    // An installed family without an alias is used as it is.
    expectFont(fontWithName(QStringLiteral("DejaVu Sans Mono"), 8), "DejaVu Sans Mono", "DejaVu Sans Mono", false, 8);
}

// DejaVu Sans under another family name: its name table's texts changed in both of their encodings
// (FreeType does not check the table's sum).
QByteArray renamedDejaVuSans()
{
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // An empty result stands for an unreadable font file; the test that uses it asserts on that
    // before registering anything.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // Each character becomes a zero byte followed by the character, so 'D' turns into 00 44. This
    // holds for ASCII text, which is what both names are.
    const auto utf16be = [](const char* text) {
        QByteArray out;
        for (const char* c = text; *c; ++c)
            out.append('\0').append(*c);
        return out;
    };
    // Old and new name are both 11 characters long. The replacement therefore moves no byte, and
    // the offsets stored inside the font file stay valid.
    data.replace("DejaVu Sans", "Qorvel Sans");
    // The first replacement cannot match this form, because zero bytes stand between its letters.
    data.replace(utf16be("DejaVu Sans"), utf16be("Qorvel Sans"));
    return data;
}

TEST(Fonts, AFamilyTheProgramAddsOrRemovesIsSeenAtTheNextQuestion)
{
    const QString name = QStringLiteral("Qorvel Sans");
    // Asking before the font is added matters: a lookup that remembered this refusal would fail
    // the check after the font is registered.
    EXPECT_FALSE(fontWithName(name, 12).has_value());
    const QByteArray font = renamedDejaVuSans();
    ASSERT_FALSE(font.isEmpty());
    const int id = QFontDatabase::addApplicationFontFromData(font);
    ASSERT_NE(id, -1);
    // Confirms that the renaming reached Qt, so that a failure in the next check points to
    // fontWithName and not to the changed font data.
    ASSERT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(name));
    EXPECT_TRUE(fontWithName(name, 12).has_value());
    QFontDatabase::removeApplicationFont(id);
    EXPECT_FALSE(fontWithName(name, 12).has_value());
}

TEST(Fonts, TahomaIsMovedUpByItsSize)
{
    const auto named = [](const char* family, qreal size) {
        QFont font(QString::fromLatin1(family));
        font.setPointSizeF(size);
        return font;
    };
    const struct
    {
        const char* name;
        QFont font;
        // The Tahoma rows fit minus 0.17 times the point size: 13 x 0.17 = 2.21 and 10 x 0.17 =
        // 1.7. Other names give 0.
        float offset;
    } rows[] = {
        {"preview subject font", *getPreviewSubjectFont(), -2.21f},
        {"Tahoma 13", named("Tahoma", 13), -2.21f},
        {"Tahoma Bold 10", named("Tahoma Bold", 10), -1.7f},
        // Names are compared exactly.
        {"tahoma 13", named("tahoma", 13), 0.0f},
        {"Tahoma Regular 13", named("Tahoma Regular", 13), 0.0f},
        {"default font", *getDefaultFont(), 0.0f},
        {"fixed width font", *getDefaultFixedWidthFont(), 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FLOAT_EQ(getPostionYOffsetForFont(r.font), r.offset);
    }
}

TEST(TextAttributes, EachLineGetsItsFontColourAndBreaking)
{
    using AttributeFn = void (*)(TextAttributes*, unsigned long);
    const struct
    {
        const char* name;
        AttributeFn fn;
        // Bit 0 marks a line as read. For the sender, 0x7 contains it and drops the bold face,
        // while 2 does not and stays bold.
        unsigned long flags;
        const char* font;
        bool bold;
        qreal size;
        float grey;  // red = green = blue
        LineBreakMode lineBreak;
    } rows[] = {
        {"sender", AMGM_Sender, 0, "Lucida Grande Bold", true, 13, 0, LineBreakMode::TruncateTail},
        // A read sender loses the bold face but stays black.
        {"sender read", AMGM_Sender, 1, "Lucida Grande", false, 13, 0, LineBreakMode::TruncateTail},
        {"sender other flag", AMGM_Sender, 2, "Lucida Grande Bold", true, 13, 0, LineBreakMode::TruncateTail},
        {"sender read among others", AMGM_Sender, 0x7, "Lucida Grande", false, 13, 0, LineBreakMode::TruncateTail},
        {"date", AMGM_Date, 0, "Lucida Grande", false, 11, 0.5f, LineBreakMode::None},
        {"date read", AMGM_Date, 1, "Lucida Grande", false, 11, 0.5f, LineBreakMode::None},
        {"subject", AMGM_Subject, 0, "Lucida Grande", false, 12, 0, LineBreakMode::TruncateTail},
        {"subject read", AMGM_Subject, 1, "Lucida Grande", false, 12, 0.35f, LineBreakMode::TruncateTail},
        {"preview", AMGM_Preview, 0, "Lucida Grande", false, 12, 0.3f, LineBreakMode::WordWrap},
        {"preview read", AMGM_Preview, 1, "Lucida Grande", false, 12, 0.55f, LineBreakMode::WordWrap},
        {"contact display name", ACEP_Display, 1, "Lucida Grande Bold", true, 12, 0, LineBreakMode::None},
        {"contact address", ACEP_Address, 0, "Lucida Grande", false, 12, 0.5f, LineBreakMode::None},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Whatever was there before is gone.
        TextAttributes attributes{QFont(QStringLiteral("DejaVu Serif"), 30), Qt::red, LineBreakMode::WordWrap};
        r.fn(&attributes, r.flags);
        EXPECT_EQ(attributes.font.family(), QString::fromLatin1(r.font));
        EXPECT_EQ(QFontInfo(attributes.font).bold(), r.bold);
        EXPECT_DOUBLE_EQ(attributes.font.pointSizeF(), r.size);
        // The tolerance is tighter than an 8-bit channel allows: 0.35 stored as 89/255 would be
        // off by about 0.001. QColor keeps 16 bits per channel, which is precise enough.
        EXPECT_NEAR(attributes.color.redF(), r.grey, 1e-4);
        EXPECT_NEAR(attributes.color.greenF(), r.grey, 1e-4);
        EXPECT_NEAR(attributes.color.blueF(), r.grey, 1e-4);
        EXPECT_FLOAT_EQ(attributes.color.alphaF(), 1.0f);
        EXPECT_EQ(attributes.lineBreak, r.lineBreak);
        r.fn(nullptr, r.flags);  // no attributes to fill: nothing happens
    }
}

}  // namespace
