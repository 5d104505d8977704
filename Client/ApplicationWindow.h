#pragma once
// The program's main window: its content view and favourites bar, laid out bottom-left on every
// resize, the bar above or below the view as the preferences say.
#include <QRect>

#include <cstdint>
#include <memory>

class CApplicationPreferences;
class CMainClientWindow;
class IFavoritesBar;
class IMainView;
class QString;
class QWidget;
struct ShellServices;

class CApplicationWindow
{
public:
    static constexpr int kFavoritesBarHeight = 54;

    // The views come from the services' makers (plain stand-ins when they are empty).
    CApplicationWindow(CApplicationPreferences& preferences, const ShellServices& services);
    ~CApplicationWindow();

    // Each null until built.
    CMainClientWindow* mainWindow() const { return m_Window.get(); }
    IMainView* getMainView() const { return m_ContentView; }
    IFavoritesBar* getFavoriteBar() const { return m_FavoritesBar; }

    // The empty window; once dressed with toolbar and menu, the content area goes in.
    CMainClientWindow& createWindow();
    void createContentArea();
    // Makes the content view and the favourites bar once, refreshes both and shows the window.
    void showContent();
    // The window with its views goes (before the session they use).
    void destroyWindow();

    // Geometry of the window's content, bottom-left: the favourites bar and the content view.
    QRect getFavoritesBarRectFromRect(const QRect& content) const;
    QRect getContentViewRectFromRect(const QRect& content) const;
    // Moves the favourites bar and lays the window's content out anew.
    void changeFavoritBarPosition(uint32_t position);

private:
    void layoutWindowContent();

    CApplicationPreferences& m_preferences;
    const ShellServices& m_services;
    std::unique_ptr<CMainClientWindow> m_Window;
    IMainView* m_ContentView = nullptr;
    IFavoritesBar* m_FavoritesBar = nullptr;
    QWidget* m_contentArea = nullptr;
};
