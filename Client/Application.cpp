#include "Client/Application.h"

#include <atomic>

namespace {

std::atomic<CApplicationDelegate*> g_application{nullptr};

}  // namespace

CApplicationDelegate* GetCurrentApplication() { return g_application.load(); }

IMainView* GetMainView()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->getMainView() : nullptr;
}

IFavoritesBar* GetFavBar()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->getFavoriteBar() : nullptr;
}

CApplicationDelegate::CApplicationDelegate(QObject* parent) : QObject(parent), m_pAccount(std::make_unique<CAccount>())
{
    CApplicationDelegate* none = nullptr;
    if (g_application.compare_exchange_strong(none, this))
        SetCurrentAccount(m_pAccount.get());
}

CApplicationDelegate::~CApplicationDelegate()
{
    // Tests make delegates one after the other; a process has one for its whole life.
    CApplicationDelegate* self = this;
    if (g_application.compare_exchange_strong(self, nullptr))
        SetCurrentAccount(nullptr);
}

void CApplicationDelegate::changeFavoritBarPosition(uint32_t position)
{
    setFavBarPosition(position);
    if (m_ContentView)
        m_ContentView->resizeContentSubviews();
}
