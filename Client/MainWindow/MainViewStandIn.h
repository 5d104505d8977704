/*
 * Two small widgets fill the places of the content view and the favourites bar through IMainView
 * and IFavoritesBar. The set methods only change members, while the change methods of the main
 * view may also store the value or alter another setting. Commands with no work to do here have
 * empty bodies. Counters and getters let a caller see which calls arrived.
 */
#pragma once
// Plain stand-ins for the main window's content view and favourites bar, until the main window's own
// classes take their place: they keep the view settings the menus show and store, and show the folder
// the program selected.
#include "Client/MainViewSeam.h"

#include <QLabel>
#include <QWidget>

class QLabel;

class CMainViewStandIn : public QWidget, public IMainView
{
    Q_OBJECT
public:
    explicit CMainViewStandIn(QWidget* parent = nullptr);

    // The interface is not itself a QWidget, so callers get the widget to place in a layout from
    // here.
    QWidget* widget() override { return this; }
    void setViewType(int type) override { m_viewType = type; }
    void setLayoutType(int type) override { m_layoutType = type; }
    void setShowNavigator(bool on) override { m_showNavigator = on; }
    void setShowPreview(bool on) override { m_showPreview = on; }
    void initializeContent() override;
    // No layout is computed; the call is only counted, and layoutChecks() returns the number.
    void checkLayout() override { ++m_layoutChecks; }
    int viewType() const override { return m_viewType; }
    int layoutType() const override { return m_layoutType; }
    bool showNavigator() const override { return m_showNavigator; }
    bool showPreview() const override { return m_showPreview; }
    bool showTicker() const override { return m_showTicker; }
    bool tickerAbove() const override { return m_tickerAbove; }
    void changeViewType(int type) override;
    void changeLayoutType(int type) override;
    void changeShowNavigator(bool on) override;
    void changeShowTicker(bool on) override;
    void changeTickerAbove(bool above) override;
    // Changes the member alone and writes nothing to the profile, so the choice lasts as long as
    // this object.
    void changeShowPreview(bool on) override { m_showPreview = on; }
    void onViewRefresh() override {}
    void resizeContentSubviews() override {}
    int32_t viewFolderDisplayType() const override { return m_displayType; }
    void newItem(NewItem) override {}
    void onRSSFeedUrl() override {}
    void onRSSLocalFolder() override {}
    void onRSSFacebook() override {}
    void onRSSTwitter() override {}
    void onOptionsNewsTicker() override {}

    // For tests: what the menus would show for the folder kind.
    void setViewFolderDisplayType(int32_t type) { m_displayType = type; }
    int layoutChecks() const { return m_layoutChecks; }
    QString shownFolder() const { return m_folder; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Reached from the observer that initializeContent() adds; before that call shownFolder()
    // stays empty.
    void showFolder(const QString& path);

    // A child of this widget, which deletes it.
    QLabel* m_label;
    QString m_folder;
    int m_viewType = 1;
    int m_layoutType = 1;
    bool m_showNavigator = true;
    bool m_showPreview = true;
    bool m_showTicker = false;
    bool m_tickerAbove = false;
    int32_t m_displayType = FolderDisplayType::None;
    int m_layoutChecks = 0;
    // Set by the first initializeContent() and not reset, so the observer is added once per
    // object.
    bool m_initialized = false;
};

class CFavoritesBarStandIn : public QWidget, public IFavoritesBar
{
    Q_OBJECT
public:
    explicit CFavoritesBarStandIn(QWidget* parent = nullptr);
    QWidget* widget() override { return this; }
    // Loads no items; a caller can read from loads() how often it was asked.
    void loadFavoriteItems() override { ++m_loads; }
    int loads() const { return m_loads; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_loads = 0;
};
