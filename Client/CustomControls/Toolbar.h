#pragma once
// CToolbar: the toolbar of the program's windows. It asks its delegate which items it shows and for
// each item, shows the items' views in the order given, and paints the program surface's top bar
// behind them. CMainToolbar is a fixed one. Items are found by identifier or by operation, never by
// tag (several tables give one tag to many items). Main thread only.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>

class CToolbar;
class CToolbarItem;
class QAction;

namespace ToolbarItemIdentifier {
// A gap of fixed width, and one that takes the room left over.
inline const QString Space = QStringLiteral("ToolbarSpaceItem");
inline const QString FlexibleSpace = QStringLiteral("ToolbarFlexibleSpaceItem");
}  // namespace ToolbarItemIdentifier

namespace ToolbarDisplayMode {
inline constexpr int Default = 0;
inline constexpr int IconAndLabel = 1;
inline constexpr int IconOnly = 2;
inline constexpr int LabelOnly = 3;
}  // namespace ToolbarDisplayMode

namespace ToolbarSizeMode {
inline constexpr int Default = 0;
inline constexpr int Regular = 1;
inline constexpr int Small = 2;
}  // namespace ToolbarSizeMode

// What a window tells its toolbar.
class CToolbarDelegate
{
public:
    virtual ~CToolbarDelegate() = default;
    // The items shown, in order.
    virtual QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) = 0;
    // Every item the toolbar may show.
    virtual QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) = 0;
    virtual QStringList toolbarSelectableItemIdentifiers(CToolbar*) { return {}; }
    // The item of an identifier, not handed over (its owner keeps it); null when there is none.
    // `willBeInserted` is false when the palette asks.
    virtual QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) = 0;
};

class CToolbar : public QToolBar
{
    Q_OBJECT
public:
    static constexpr int kSpaceWidth = 8;

    explicit CToolbar(const QString& identifier, QWidget* parent = nullptr);
    ~CToolbar() override;

    QString identifier() const { return m_Identifier; }

    // Not owned; it must outlive the toolbar or be replaced first. Setting it shows its default items.
    void setDelegate(CToolbarDelegate* delegate);
    CToolbarDelegate* delegate() const { return m_Delegate; }
    // Asks the delegate again; an identifier it has no item for is left out.
    void reloadItems();

    // The items shown, spaces included, in order.
    QStringList itemIdentifiers() const;
    QList<QAction*> items() const;
    QAction* itemWithIdentifier(const QString& identifier) const;
    // The first item shown that sends the operation.
    CToolbarItem* itemWithAction(const QString& action) const;

    // Settings a window makes; the views are shown alone in every display mode.
    void setDisplayMode(int mode) { m_DisplayMode = mode; }
    int displayMode() const { return m_DisplayMode; }
    void setSizeMode(int mode) { m_SizeMode = mode; }
    int sizeMode() const { return m_SizeMode; }
    void setAllowsUserCustomization(bool allows) { m_AllowsUserCustomization = allows; }
    bool allowsUserCustomization() const { return m_AllowsUserCustomization; }
    void setAutosavesConfiguration(bool saves) { m_AutosavesConfiguration = saves; }
    bool autosavesConfiguration() const { return m_AutosavesConfiguration; }
    void setShowsBaselineSeparator(bool shows);
    bool showsBaselineSeparator() const { return m_ShowsBaselineSeparator; }

    // Writes " Palette <identifier>" to the log; this desktop has no customisation palette to run.
    void runCustomizationPalette();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void removeItems();

    QString m_Identifier;
    CToolbarDelegate* m_Delegate = nullptr;
    struct Shown
    {
        QString identifier;
        QPointer<QAction> item;
        bool ownSpace = false;  // a gap the toolbar made itself
    };
    QList<Shown> m_Shown;
    int m_DisplayMode = ToolbarDisplayMode::Default;
    int m_SizeMode = ToolbarSizeMode::Default;
    bool m_AllowsUserCustomization = false;
    bool m_AutosavesConfiguration = false;
    bool m_ShowsBaselineSeparator = true;
};

// A toolbar the user cannot change, which remembers nothing, in the default display and size.
// A dialog's fixed toolbar under `label`: icons only, never customised nor saved, its items from
// `delegate` (which must outlive it).
CToolbar* NewDialogToolbar(const QString& label, CToolbarDelegate* delegate);

class CMainToolbar : public CToolbar
{
    Q_OBJECT
public:
    explicit CMainToolbar(const QString& identifier, QWidget* parent = nullptr);

private:
    void coInitialize();
};
