#pragma once
// The user's look: a theme (accent palette), a program surface (grey skin) and the saturation of the
// image sheets, kept in memory and in the profile store, section "Settings".
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>

inline constexpr const char* REG_LAYOUT = "Layout";
inline constexpr const char* REG_LAYOUT_ALPHA = "LayoutAlpha";
inline constexpr const char* REG_LAYOUTINDEX = "LayoutIndexNew";

// One theme: its name and 13 packed colours (0x00BBGGRR) in the order of the fields.
struct LayoutInfo
{
    uint16_t size;
    const char* name;
    uint32_t alternateList;
    uint32_t selection;
    uint32_t selectionInactive;
    uint32_t selectionBorder;
    uint32_t selectionBorderInactive;
    uint32_t selectionLarge;
    uint32_t selectionLargeInactive;
    uint32_t selectionLargeBorder;
    uint32_t selectionLargeBorderInactive;
    uint32_t mouseOver;
    uint32_t pressed;
    uint32_t tabMouseOver;
    uint32_t tabPressed;
};

inline constexpr int kThemeCount = 9;
extern const LayoutInfo LayoutInfos[kThemeCount];

// The current theme record; theme 0 until LoadLayoutInfo runs.
const LayoutInfo& CurrentLayoutInfo();

// Reads theme, saturation and surface from the profile store. Once at start-up, before any window.
void LoadLayoutInfo();
// Appends the 9 theme names in theme order; nothing for a null list.
void GetThemeNames(QStringList* names);
// The stored "Layout" value unchanged (default 0), also when it names no theme.
int32_t GetCurrentThemeNumber();
// Stores the number unchanged and makes that theme current (theme 0 when it names none).
void SetCurrentThemeNumber(int32_t number);
// The saturation of the image sheets, 0.0 to 1.0. Every test against 0.2 compares it as a double, so
// the float nearest 0.2 counts as above.
float GetThemeAlphaValue();
// Sets the saturation at once and stores it as a whole percent, truncated (0.557 is stored as 55).
void SetThemeAlphaValue(float value);
// Whether a saturation selects the grey picture sheets (0.2 or less).
bool IsGreySaturation(float value);
// The program surface, 0 (darkest) to 4; any other value is allowed and gives fixed colours.
uint16_t GetSurfaceIndex();
void SetSurfaceIndex(uint16_t index);

// How the message grid and the contact pop-up draw one line of text. A function below first clears
// the attributes, then sets what its line needs.
enum class LineBreakMode {
    None,          // no paragraph style
    TruncateTail,  // cut at the end with an ellipsis
    WordWrap,      // wrap at word boundaries
};

struct TextAttributes
{
    QFont font;
    QColor color;
    LineBreakMode lineBreak = LineBreakMode::None;
};

// Bit 0 of the flags selects the variant for an item that has been read. When a font family is not
// installed, the application's font at the same size stands in, so that drawing still works.
void AMGM_Sender(TextAttributes* attributes, unsigned long flags);
void AMGM_Date(TextAttributes* attributes, unsigned long flags);
void AMGM_Subject(TextAttributes* attributes, unsigned long flags);
void AMGM_Preview(TextAttributes* attributes, unsigned long flags);
// Display name (bold black) and address (grey) in the contact pop-up of the recipient field.
void ACEP_Display(TextAttributes* attributes, unsigned long flags);
void ACEP_Address(TextAttributes* attributes, unsigned long flags);
