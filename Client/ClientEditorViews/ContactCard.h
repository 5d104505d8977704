#pragma once
// The contact card of an address entry: the template "Address_Template.htm" filled from the entry.
// Every value is escaped; the telephone, e-mail, SMS and fax entries link to the program's own
// schemes through the template's `InvokeUrl`, with the target percent-encoded.
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

class CApiAddressItem;
class QUrl;
class QWidget;

// A view that shows the card (made by the web views; the address editor's information page).
class IContactCardView
{
public:
    virtual ~IContactCardView() = default;
    virtual QWidget* widget() = 0;
    virtual void loadAddress(CApiAddressItem* item) = 0;
    // Shows a card already filled (on a worker, by refillTemplate); `shown` runs once it is on screen.
    virtual void showCard(const QString& html, std::function<void()> shown) = 0;
    // A click on an entry, as the link of its scheme ("phone:", "mailto:", "sms:", "fax:").
    virtual void setLinkHandler(std::function<void(const QUrl&)> handler) = 0;
};

namespace ContactCard {

struct Style
{
    QColor background;  // "defaultcolor"
    QColor mouseOver;   // "mouseovercolor"
    // The 16 x 16 picture of an entry by its toolbar-sheet index.
    std::function<QImage(uint32_t index)> icon;
};

// The style of the running program: the desktop's text background, the surface's inactive selection
// and the entries' pictures, rendered at once (GUI thread) so that the style may fill a card on a
// worker. The telephone entries take the desktop theme's telephone icons.
Style programStyle();

// The template of the program's resources (Windows-1252); empty when it cannot be read.
QString loadTemplate();

// Fills the template in place.
void refillTemplate(QString& html, CApiAddressItem& item, const Style& style);

// The value of one placeholder name.
QString valueOf(const QString& name, CApiAddressItem& item, const Style& style);

// The link of an entry: the prefix and the value, every backslash made "/", every apostrophe
// dropped, and percent-encoded so that it is safe inside a quoted script string of an attribute.
QString entryLink(const QString& prefix, const QString& value);

// Makes the card's view; installed by the web views, empty until then.
std::function<IContactCardView*(QWidget* parent)>& viewFactory();

// "rrggbb" in lower case.
QString colorHex(const QColor& color);

}  // namespace ContactCard
