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
    bool program = false;  // one of the program's own schemes: a new message or a call
    bool desktop = false;  // a web address: handed to the desktop's browser
    bool close = false;    // the editor closes (with its auto-close box on)
};
// Links of the program's own schemes (mailto, phone, sms, fax) are the program's, web links the
// desktop's; a click on one of the program's own schemes also closes the editor when `autoClose` is
// on. Anything else is ignored.
LinkAction linkAction(const QUrl& url, bool autoClose);

}  // namespace AddressCard
