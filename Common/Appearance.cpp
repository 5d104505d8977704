/*
 * Keeps the chosen look in three process-wide values, the theme record, the saturation and the
 * surface index, and mirrors them in the profile store. LoadLayoutInfo fills them from the store;
 * each setter then changes memory and store together, so a choice survives a restart. Loading or
 * changing the theme also reapplies the alternating row colours. The text functions at the end do
 * not read these values themselves: they pick a font and a colour for one line of text and pass
 * them through fill.
 */
#include "Common/Appearance.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QGuiApplication>

#include <optional>

// The 9 themes. Each record's size field holds 62, as the stored record had.
const LayoutInfo LayoutInfos[kThemeCount] = {
    {62, "Ocean Drive", 0xF8F2F1, 0xEADCD7, 0xF2EAE7, 0xD7BDB3, 0xE7D7D1, 0xE6D5CF, 0xF0E6E2, 0xB8A29A, 0xBBAEA9, 0xAC7560, 0xC1594A, 0xAC7560, 0xAC7560},
    {62, "Raspberry", 0xF4F1F8, 0xE0D9ED, 0xECE8F4, 0xC3B7DC, 0xDBD4EA, 0xD9D1E9, 0xE8E3F2, 0xA79DBC, 0xB1ABBE, 0x8268B7, 0x8268B7, 0x8268B7, 0x8268B7},
    {62, "Rain Forest", 0xEBEFED, 0xC8D4CC, 0xDEE5E0, 0x95AD9F, 0xBFCEC5, 0xBCCBC2, 0xD7E0DA, 0x829589, 0x9BA69F, 0x95AD9F, 0x225335, 0x225335, 0x225335},
    {62, "Pure Orange", 0xEFF8FF, 0xD2EBFF, 0xE4F3FF, 0xA9D9FF, 0xCBE8FF, 0xC9E7FF, 0xDFF1FF, 0x92BAD9, 0xA4BCCF, 0x4BB1FF, 0x4BB1FF, 0x4BB1FF, 0x4BB1FF},
    {62, "Sunset", 0xEFFEFF, 0xD3FDFF, 0xE5FEFF, 0xACFCFF, 0xCDFDFF, 0xCAFDFF, 0xDFFEFF, 0x94D7D9, 0xA6CECF, 0x51F9FF, 0x51F9FF, 0x51F9FF, 0x51F9FF},
    {62, "Lavender", 0xF7F1F3, 0xE7D8DD, 0xF1E8EB, 0xD1B5BE, 0xE3D3D8, 0xE2D0D6, 0xEEE3E6, 0xB49BA2, 0xB9AAAE, 0xA06476, 0xA06476, 0xA06476, 0xA06476},
    {62, "Desert", 0xF1F5F6, 0xD0DCE1, 0xE3EAED, 0xAFC4CC, 0xCFDCE0, 0xD0DCE1, 0xE3EAED, 0x9BACB2, 0xAAB4B8, 0x628C9C, 0x628C9C, 0x628C9C, 0x628C9C},
    {62, "Ice", 0xFBFAF4, 0xF3EFE1, 0xF8F5ED, 0xE8E1C5, 0xF1EDDC, 0xF1ECDA, 0xF7F4E9, 0xC6C0A9, 0xC4C0B2, 0xCFC086, 0xCFC086, 0xCFC086, 0xCFC086},
    {62, "Anemone", 0xFAF0F3, 0xE8C3CF, 0xF2DAE2, 0xA87989, 0xD4A5B5, 0xEFD5DD, 0xF6E5EB, 0xC2A1AD, 0xE1C0CB, 0xD9215E, 0xD9215E, 0xFF70A0, 0xFF70A0},
};

namespace {

constexpr const char* kSection = "Settings";

// Plain process-wide values: only the settings dialog and start-up write them, on the main thread.
const LayoutInfo* g_LayoutInfo = &LayoutInfos[0];
// A fraction, while the store holds whole percents: a stored 35 is 0.35 here.
float g_LayoutAlpha = 0.0f;
uint16_t g_SurfaceIndex = 0;

const LayoutInfo& themeRecord(int32_t number)
{
    // Keeps the index inside the table whatever number was stored: 8 gives the last record, while
    // 9 or -1 gives record 0.
    return LayoutInfos[(number >= 0 && number < kThemeCount) ? number : 0];
}

}  // namespace

const LayoutInfo& CurrentLayoutInfo()
{
    return *g_LayoutInfo;
}

void LoadLayoutInfo()
{
    g_LayoutAlpha = float(GetProfileInt32(kSection, REG_LAYOUT_ALPHA, 0)) / 100.0f;
    g_LayoutInfo = &themeRecord(GetProfileInt32(kSection, REG_LAYOUT, 0));
    // The default 3 applies when nothing is stored, so the initial 0 lasts only until this runs.
    // The cast keeps the low 16 bits: a stored -1 becomes 65535.
    g_SurfaceIndex = uint16_t(GetProfileInt32(kSection, REG_LAYOUTINDEX, 3));
    // Follows the assignment of g_LayoutInfo, so that anything read through CurrentLayoutInfo from
    // here on is already the loaded theme.
    ColorCustom::applyAlternatingRowColors();
}

void GetThemeNames(QStringList* names)
{
    if (!names)
        return;
    for (const LayoutInfo& info : LayoutInfos)
        names->append(QString::fromUtf8(info.name));
}

int32_t GetCurrentThemeNumber()
{
    // Reads the store, not g_LayoutInfo, so the answer can differ from the theme in use: with 12
    // stored it is 12, while record 0 is current.
    return GetProfileInt32(kSection, REG_LAYOUT, 0);
}

void SetCurrentThemeNumber(int32_t number)
{
    WriteProfileInt32(kSection, REG_LAYOUT, number);
    g_LayoutInfo = &themeRecord(number);
    ColorCustom::applyAlternatingRowColors();
}

float GetThemeAlphaValue()
{
    return g_LayoutAlpha;
}

void SetThemeAlphaValue(float value)
{
    // Memory keeps the exact value and the store the truncated one, so 0.557 lasts until the next
    // LoadLayoutInfo, which yields 0.55.
    g_LayoutAlpha = value;
    WriteProfileInt32(kSection, REG_LAYOUT_ALPHA, int32_t(value * 100.0f));
}

bool IsGreySaturation(float value)
{
    // A stored 20 loads as the float nearest 0.2, about 0.200000003 as a double, and so is not
    // grey; a stored 19 is. Comparing with 0.2f would reverse the first case.
    return double(value) <= 0.2;
}

uint16_t GetSurfaceIndex()
{
    return g_SurfaceIndex;
}

void SetSurfaceIndex(uint16_t index)
{
    g_SurfaceIndex = index;
    WriteProfileInt32(kSection, REG_LAYOUTINDEX, index);
}

namespace {

constexpr unsigned long kReadFlag = 0x1;

QFont fontOrDefault(const std::optional<QFont>& font, qreal pointSize)
{
    // A font that was found keeps its own size; pointSize goes only into the fallback.
    if (font)
        return *font;
    QFont fallback = QGuiApplication::font();
    fallback.setPointSizeF(pointSize);
    return fallback;
}

void fill(TextAttributes* attributes, const std::optional<QFont>& font, qreal pointSize, const QColor& color,
          LineBreakMode lineBreak)
{
    if (!attributes)
        return;
    *attributes = TextAttributes{};
    attributes->font = fontOrDefault(font, pointSize);
    attributes->color = color;
    attributes->lineBreak = lineBreak;
}

}  // namespace

void AMGM_Sender(TextAttributes* attributes, unsigned long flags)
{
    // Only bit 0 counts: flags 3 means read, flags 2 does not.
    const bool read = flags & kReadFlag;
    // A read item loses the bold face but keeps black text.
    fill(attributes, read ? FontCustom::MGM_SenderViewed() : FontCustom::MGM_Sender(), 13, ColorCustom::MGM_Sender(),
         LineBreakMode::TruncateTail);
}

void AMGM_Date(TextAttributes* attributes, unsigned long)
{
    // The flags are ignored, so the date of a read item looks like that of an unread one.
    fill(attributes, FontCustom::MGM_Date(), 11, ColorCustom::MGM_Date(), LineBreakMode::None);
}

void AMGM_Subject(TextAttributes* attributes, unsigned long flags)
{
    const bool read = flags & kReadFlag;
    // The read state chooses the colour as well as the font.
    fill(attributes, read ? FontCustom::MGM_SubjectViewed() : FontCustom::MGM_Subject(), 12,
         read ? ColorCustom::MGM_SubjectViewed() : ColorCustom::MGM_Subject(), LineBreakMode::TruncateTail);
}

void AMGM_Preview(TextAttributes* attributes, unsigned long flags)
{
    const bool read = flags & kReadFlag;
    // Wraps where the sender and the subject are cut, so a long preview can run over several
    // lines.
    fill(attributes, read ? FontCustom::MGM_PreviewViewed() : FontCustom::MGM_Preview(), 12,
         read ? ColorCustom::MGM_PreviewViewed() : ColorCustom::MGM_Preview(), LineBreakMode::WordWrap);
}

void ACEP_Display(TextAttributes* attributes, unsigned long)
{
    fill(attributes, FontCustom::getDefaultFontBold(), 12, QColor::fromRgbF(0.0f, 0.0f, 0.0f), LineBreakMode::None);
}

void ACEP_Address(TextAttributes* attributes, unsigned long)
{
    fill(attributes, FontCustom::getDefaultFont(), 12, QColor::fromRgbF(0.5f, 0.5f, 0.5f), LineBreakMode::None);
}
