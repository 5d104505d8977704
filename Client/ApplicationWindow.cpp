// The main window and the layout of its content.
#include "Client/ApplicationWindow.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/MainWindow/MainViewStandIn.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <functional>

namespace {

// The main window's content: lays out the content view and the favourites bar on every resize.
class ContentArea : public QWidget
{
public:
    // The callback must not be empty, since resizeEvent calls it unchecked.
    explicit ContentArea(std::function<void()> layout) : m_layout(std::move(layout)) {}

protected:
    void resizeEvent(QResizeEvent*) override { m_layout(); }

private:
    std::function<void()> m_layout;
};

}  // namespace

// Both references are kept, so preferences and services must outlive this object. The makers are
// looked up only in showContent and may be filled in until then.
CApplicationWindow::CApplicationWindow(CApplicationPreferences& preferences, const ShellServices& services)
    : m_preferences(preferences), m_services(services)
{
}

// Defined here because the header only declares CMainClientWindow, and the unique_ptr needs the
// full type to delete it.
CApplicationWindow::~CApplicationWindow() = default;

// With a window already there, call destroyWindow first: it also clears the view pointers, which
// this does not.
CMainClientWindow& CApplicationWindow::createWindow()
{
    m_Window = std::make_unique<CMainClientWindow>();
    return *m_Window;
}

// Needs createWindow before it and must itself come before showContent, whose views take the area
// as parent.
void CApplicationWindow::createContentArea()
{
    m_contentArea = new ContentArea([this] { layoutWindowContent(); });
    m_contentArea->setObjectName(QStringLiteral("contentArea"));
    m_Window->setContentView(m_contentArea);
}

void CApplicationWindow::showContent()
{
    if (!m_ContentView) {
        m_ContentView = m_services.makeMainView ? m_services.makeMainView(m_contentArea) : new CMainViewStandIn(m_contentArea);
        // The stored choices are applied only when the view is made; later calls just refresh it.
        // A missing key gives view type 2 and layout type 1, a stored 0 gives 1 and 2.
        m_ContentView->setViewType(GetProfileInt32("Settings", "PreviewLayoutRight", 1) > 0 ? 2 : 1);
        m_ContentView->setLayoutType(GetProfileInt32("Settings", "LayoutRightLeftHanded", 1) > 0 ? 1 : 2);
        m_ContentView->setShowNavigator(GetProfileInt32("Settings", "NavigatorTab", 1) > 0);
        m_ContentView->setShowPreview(GetProfileInt32("Settings", "DisplayPreview", 1) > 0);
    }
    m_ContentView->initializeContent();
    if (!m_FavoritesBar) {
        m_FavoritesBar = m_services.makeFavoritesBar ? m_services.makeFavoritesBar(m_contentArea)
                                                     : new CFavoritesBarStandIn(m_contentArea);
        // Added last, so that it lies over the content view where the two meet.
        m_FavoritesBar->widget()->raise();
    }
    m_FavoritesBar->loadFavoriteItems();
    // New views have no geometry yet, and an area that keeps its size gets no resize event to
    // trigger the layout.
    layoutWindowContent();
    m_Window->show();
    m_Window->raise();
    m_Window->activateWindow();
}

void CApplicationWindow::destroyWindow()
{
    // The other three pointers own nothing. Once null, they make layoutWindowContent return early
    // and showContent build new views.
    m_Window.reset();
    m_ContentView = nullptr;
    m_FavoritesBar = nullptr;
    m_contentArea = nullptr;
}

void CApplicationWindow::layoutWindowContent()
{
    if (!m_contentArea)
        return;
    const QRect bounds(QPoint(0, 0), m_contentArea->size());
    const int height = bounds.height();
    if (m_ContentView)
        m_ContentView->widget()->setGeometry(BottomLeft::toTopLeft(getContentViewRectFromRect(bounds), height));
    if (m_FavoritesBar)
        m_FavoritesBar->widget()->setGeometry(BottomLeft::toTopLeft(getFavoritesBarRectFromRect(bounds), height));
}

void CApplicationWindow::changeFavoritBarPosition(uint32_t position)
{
    // Stored first, because both rectangle methods read the position back from the preferences.
    m_preferences.setFavBarPosition(position);
    layoutWindowContent();
    if (m_ContentView)
        m_ContentView->resizeContentSubviews();
}

QRect CApplicationWindow::getFavoritesBarRectFromRect(const QRect& content) const
{
    // y counts upwards from the bottom edge: with a height of 600, position 0 puts the bar at 0 to
    // 54, any other at 546 to 600.
    const int y = m_preferences.isFavBarPosition() == 0 ? content.y() : content.y() + content.height() - kFavoritesBarHeight;
    return QRect(content.x(), y, content.width(), kFavoritesBarHeight);
}

QRect CApplicationWindow::getContentViewRectFromRect(const QRect& content) const
{
    // At the bottom the content view overlaps the bar's upper four points.
    if (m_preferences.isFavBarPosition() != 0)
        return QRect(content.x(), 0, content.width(), content.height() - kFavoritesBarHeight);
    // With a height of 600 the view spans 50 to 600 and the bar 0 to 54, hence the shared four
    // points.
    return QRect(content.x(), 50, content.width(), content.height() - 50);
}
