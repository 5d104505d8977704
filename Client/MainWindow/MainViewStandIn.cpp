/*
 * Remembers the view settings given by the menus, stores some of them in the profile, and shows
 * the path of the selected folder in a centred label. After initializeContent() has run, a
 * SelectFolder message leads to showFolder(), which updates the label and emits
 * windowTitleChanged(). The change methods alter a member first and, apart from changeViewType(),
 * then write it under "Settings". The favourites bar only paints a vertical gradient.
 */
#include "Client/MainWindow/MainViewStandIn.h"

#include "Client/Categories/ColorCustom.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QPainter>
#include <QVBoxLayout>

CMainViewStandIn::CMainViewStandIn(QWidget* parent) : QWidget(parent), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("mainView"));
    // Plain text keeps a folder path that contains "<" or "&" from being read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setObjectName(QStringLiteral("shownFolder"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_label);
}

void CMainViewStandIn::initializeContent()
{
    // A second call returns here; otherwise a second observer would be added and one SelectFolder
    // message would run showFolder() twice.
    if (m_initialized)
        return;
    m_initialized = true;
    // The folder the program selects at start (and after a re-login) is what the stand-in shows.
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [this](const BusNotification& n) {
        if (n.message() == JixMessage::SelectFolder)
            showFolder(n.parameter().toString());
    });
}

void CMainViewStandIn::showFolder(const QString& path)
{
    m_folder = path;
    m_label->setText(StringCustom::newWithResourceKey(QStringLiteral("IDS_FOLDER_SELECTED")) + QStringLiteral("\n") + path);
    Q_EMIT windowTitleChanged(path);
}

void CMainViewStandIn::changeViewType(int type)
{
    m_viewType = type;
    // Choosing a view type also turns the preview on, unlike setViewType(), which leaves it as it
    // was.
    m_showPreview = true;
}

void CMainViewStandIn::changeLayoutType(int type)
{
    m_layoutType = type;
    // The profile tells only type 1 from the rest: type 2 is kept as 2 in m_layoutType but stored
    // as 0.
    WriteProfileInt32("Settings", "LayoutRightLeftHanded", type == 1 ? 1 : 0);
}

void CMainViewStandIn::changeShowNavigator(bool on)
{
    m_showNavigator = on;
    WriteProfileInt32("Settings", "NavigatorTab", on ? 1 : 0);
}

void CMainViewStandIn::changeShowTicker(bool on)
{
    m_showTicker = on;
    WriteProfileInt32("Settings", "RSSWndData", on ? 1 : 0);
}

void CMainViewStandIn::changeTickerAbove(bool above)
{
    m_tickerAbove = above;
    WriteProfileInt32("Settings", "TickerAbove", above ? 1 : 0);
}

void CMainViewStandIn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorCustom::programSurfaceBackground());
}

CFavoritesBarStandIn::CFavoritesBarStandIn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("favoritesBar"));
}

void CFavoritesBarStandIn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, ColorCustom::programSurfaceTopBarGrad1());
    gradient.setColorAt(1, ColorCustom::programSurfaceTopBarGrad2());
    painter.fillRect(rect(), gradient);
}
