#pragma once
// The contact card in a web view: the filled card shown as received content (no page script runs,
// nothing remote loads); the card's `InvokeUrl` and `DoSwitch` are our own script, in our own world,
// bound to the entries the card marks with them. A click on an entry becomes a link action.
#include "Client/ClientContentViews/ContentDisplayBase.h"
#include "Client/ClientContentViews/URLSchemes.h"

#include <QWebEngineView>

class CApiAddressItem;
class CSafeWebPage;

class CPreviewWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit CPreviewWebView(QWidget* parent = nullptr);
    ~CPreviewWebView() override;

    // Builds the card anew from the template; nothing for no item (the previous card stays).
    void loadAddress(CApiAddressItem* item);
    CSafeWebPage* safePage() const { return m_page; }

Q_SIGNALS:
    // The card is on screen and its entries answer clicks.
    void cardShown(bool ok);
    void linkActivated(const LinkAction& action);

private:
    CSafeWebPage* m_page;
};

// The reading pane's content view of an address entry.
class CContentDisplayAddress : public CContentDisplayBase
{
    Q_OBJECT
public:
    explicit CContentDisplayAddress(QWidget* parent = nullptr);
    ~CContentDisplayAddress() override;

    // Replaces the web view by a new one.
    void initializeWebview();
    void loadAddress(CApiAddressItem* item);
    CPreviewWebView* webView() const { return m_WebView; }

private:
    CPreviewWebView* m_WebView = nullptr;
};

// Lets the address editor show the card in this view.
void InstallContactCardView();
