#pragma once
// The toolbar tables of the program's windows: one constant row per toolbar item, kept under the
// window's label; the builders that turn a row into a toolbar item or into a free-standing button-bar
// button; and the standard use of a table by a window (its items registered with the window, a
// toolbar delegate answering from the table).
//
// Rows name their operation as text ("onButtonOk:"); a click sends it to the target through
// ControlCustom::sendAction. Several tables give one tag to many rows: items are found by identifier
// or operation, never by tag.
#include "Client/CustomControls/Toolbar.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class CButtonBarButton;
class CToolbarItem;
class CWindow;
class QMenu;
class QObject;

namespace ToolbarEntryFlag {
inline constexpr uint32_t Title = 0x01;             // the button shows its title and gets the tooltip
inline constexpr uint32_t Mark = 0x08;              // set on some rows; read by nothing
inline constexpr uint32_t Tooltip = 0x40;           // the button gets the tooltip only
inline constexpr uint32_t CustomView = 0x01000000;  // the window makes the item itself
}  // namespace ToolbarEntryFlag

// Button types applied to a button: 0 to 7 as the platform numbers them; only on/off is used.
namespace ToolbarButtonType {
inline constexpr int32_t None = -1;
inline constexpr int32_t OnOff = 6;
}  // namespace ToolbarButtonType

// One row of a toolbar table.
struct ToolbarEntryInfo
{
    const char* action;           // the operation sent to the target; null for none
    int32_t tag;                  // given to the button
    const char* labelKey;         // resource key of the title
    const char* paletteLabelKey;  // resource key of the tooltip and palette text; "": the title's
    int32_t image;                // cell of the toolbar sheet; -1 for none
    uint32_t reserved;            // 1 in every row
    uint32_t flags;               // ToolbarEntryFlag
    uint8_t isDefault;            // in the toolbar's default set
    uint8_t paletteItem;          // the palette gets an item of its own
    const char* identifier;       // as a rule the window's label, "_" and the item's name
    int32_t width;                // -1: sized to fit; otherwise the button's width
    int32_t buttonType;           // ToolbarButtonType; -1 none
};

// The table of a label (exact, case-sensitive). An empty label or a missing output answers false and
// touches nothing; otherwise both outputs are set (to none and 0 for a label without a table).
bool GetToolbarEntriesForLabel(const QString& label, const ToolbarEntryInfo** rows, unsigned long* count);
// The labels that have a table, in a fixed order.
QStringList ToolbarTableLabels();

// A toolbar item for the row, owned by the caller: a CToolbarButton (24 x 36) as its view showing the
// row's title, tooltip, tag and picture. For the palette, a light button of the toolbar sheet without
// operation; for the window, a button of the sheet for a black background that sends `action` (or the
// row's own operation when `action` is empty) to `target`. A menu given becomes the button's menu
// (not owned).
std::unique_ptr<CToolbarItem> CreateStandardToolbarButton(const ToolbarEntryInfo& row, bool palette, QObject* target,
                                                          const QString& action = QString(), QMenu* menu = nullptr);
// A free-standing button-bar button for the row (24 x 24, toolbar sheet), owned by the caller.
std::unique_ptr<CButtonBarButton> CreateStandardSubToolbarButton(const ToolbarEntryInfo& row, QObject* target,
                                                                 const QString& action = QString(),
                                                                 QMenu* menu = nullptr);

// ---- the standard use of a table by a window ------------------------------------------------------

// For every row without the custom-view flag, in table order: a window item with the target (and the
// row's menu, when `menuFor` gives one) registered with the window under the row's identifier, and a
// palette item of its own when the row asks for one, else the same item for the palette. The items
// belong to the window. A label without a table registers nothing.
using ToolbarMenuForRow = std::function<QMenu*(const ToolbarEntryInfo& row)>;
void InitializeToolbarItemsFromTable(CWindow* window, const QString& label, QObject* target,
                                     const ToolbarMenuForRow& menuFor = {});
// The identifiers of the default rows, in table order.
QStringList ToolbarDefaultIdentifiers(const QString& label);
// Every identifier in table order, then the space and the flexible space; none without a table.
QStringList ToolbarAllowedIdentifiers(const QString& label);

// Answers a window's toolbar from its table and from the items registered with the window; no item
// is selectable. Custom-view rows show when the window registered an item for them.
class CTableToolbarDelegate : public CToolbarDelegate
{
public:
    CTableToolbarDelegate(CWindow* window, const QString& label);

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

private:
    QPointer<CWindow> m_Window;
    QString m_Label;
};
