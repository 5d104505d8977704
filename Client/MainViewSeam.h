#pragma once
// What the application shell and the other parts ask of the main window's content view and of the
// favourites bar. The main window's own classes implement it; until they exist a plain stand-in does
// (MainViewStandIn), which has no list: its answers are those of a view that finds nothing.
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class CArchiveTree;
class IMessageViewActions;
class IMessageViewPreviewHost;

// Display types of folders the shell tells apart.
namespace FolderDisplayType {
inline constexpr int32_t None = -1;
inline constexpr int32_t Addresses = 4;
inline constexpr int32_t Calendar = 6;
inline constexpr int32_t Tasks = 10;
}  // namespace FolderDisplayType

class IMainView
{
public:
    virtual ~IMainView() = default;
    virtual QWidget* widget() = 0;

    // State set before the view is built.
    virtual void setViewType(int type) = 0;  // 1 reading pane below the list, 2 beside it
    virtual void setLayoutType(int type) = 0;  // 1 normal, 2 left-handed
    virtual void setShowNavigator(bool on) = 0;
    virtual void setShowPreview(bool on) = 0;

    // Registers for events and messages and builds the panes; run after every logon.
    virtual void initializeContent() = 0;
    // Stores the split layouts; run before the program ends.
    virtual void checkLayout() = 0;

    virtual int viewType() const = 0;
    virtual int layoutType() const = 0;
    virtual bool showNavigator() const = 0;
    virtual bool showPreview() const = 0;
    virtual bool showTicker() const = 0;
    virtual bool tickerAbove() const = 0;

    virtual void changeViewType(int type) = 0;
    virtual void changeLayoutType(int type) = 0;
    virtual void changeShowNavigator(bool on) = 0;
    virtual void changeShowTicker(bool on) = 0;
    virtual void changeTickerAbove(bool above) = 0;
    virtual void changeShowPreview(bool on) = 0;

    virtual void onViewRefresh() = 0;
    virtual void resizeContentSubviews() = 0;
    // Lays the main split view out again after the program surface changed.
    virtual void adjustMainFrame() {}
    // The display type of the folder shown or selected; FolderDisplayType::None without one.
    virtual int32_t viewFolderDisplayType() const = 0;

    // New items and folders, by kind.
    enum class NewItem { Document, Mail, SMS, Address, Task, TaskRequest, Calendar, MeetingRequest, Anniversary, Recurrence, Archive, AllDayEvent };
    virtual void newItem(NewItem kind) = 0;
    // News-ticker commands.
    virtual void onRSSFeedUrl() = 0;
    virtual void onRSSFacebook() = 0;
    virtual void onRSSTwitter() = 0;
    virtual void onRSSLocalFolder() = 0;
    virtual void onOptionsNewsTicker() = 0;

    // ---- What the other parts' windows ask of the list ------------------------------------------------
    // Selects the next (or previous) row of the kinds that the user may open; `done` gets the record
    // number of the item now selected and its folder, or -1.
    virtual void moveSelectionEx(const QString& /*path*/, int32_t /*position*/, bool /*moveUp*/, int /*kindFilter*/,
                                 std::function<void(int32_t recordNo, const QString& folder)> done)
    {
        done(-1, QString());
    }
    // One record: flag 0x02 also removes its row, 0x04 only removes the row, 0x08 marks it deleted
    // instead of moving it to the trash. `done` (when given) learns whether the record went.
    virtual void deleteEntry(const QString& /*path*/, int32_t /*position*/, uint32_t /*flags*/,
                             std::function<void(bool)> done = {})
    {
        if (done)
            done(false);
    }
    // The navigator's row of the folder entry changed (kind as the navigator's update takes it).
    virtual void updateNavigator(const QString& /*path*/, int /*kind*/, int32_t /*recordNo*/) {}
    // The navigator's folder tree; null without one.
    virtual CArchiveTree* archiveTree() const { return nullptr; }
    // What the reading pane inside the view asks of the list and sends to it; null without a list.
    virtual IMessageViewPreviewHost* previewHost() { return nullptr; }
    virtual IMessageViewActions* viewActions() { return nullptr; }
};

class IFavoritesBar
{
public:
    virtual ~IFavoritesBar() = default;
    virtual QWidget* widget() = 0;
    // Drops the cached favourites and builds the bar anew.
    virtual void loadFavoriteItems() = 0;
};
