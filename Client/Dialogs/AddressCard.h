#pragma once
// The contact card of an address entry on the editor's information page: the entry's names,
// numbers, addresses and web site as HTML, every value escaped, with links only of the schemes the
// card makes itself; and what a click on one of its links does.
#include <QString>

class CApiAddressItem;
class QUrl;

namespace AddressCard {

QString html(CApiAddressItem& item);

struct LinkAction
{
    bool open = false;   // handed to the desktop's handler of its scheme
    bool close = false;  // the editor closes (with its auto-close box on)
};
// Links of the web and of the program's own schemes (mailto, phone, sms, fax) are opened; a click on
// one of the program's own schemes also closes the editor when `autoClose` is on. Anything else is
// ignored.
LinkAction linkAction(const QUrl& url, bool autoClose);

}  // namespace AddressCard
