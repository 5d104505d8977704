#pragma once
// The rules of sending from the composer that do not need its windows: which body goes out (plain
// for fax, DIrov and SMS; HTML for mail when the editor shows HTML, with "@@" command texts removed)
// and which recipient lists the item gets. The composer collects inline pictures before and hands
// the item to the session's worker after.
#include "Client/ClientContentViews/ContentImageParser.h"

#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiAddresses;
class CApiMailItem;

struct ComposerBodyText
{
    int32_t textType = 1;  // 1 plain, 2 HTML
    QString html;
    QString plain;
    // What the user put into the editor: with the item's own attachments, the pictures that may go.
    InsertedPictures inserted;
    // The editor's text went with its renderer process: there is no body to store.
    bool lost = false;
};

// The body for the message type (0 automatic, 1 e-mail, 2 fax, 3 DIrov, 4 SMS, 102). The plain text
// gets CR LF line ends and the sender line in front. An HTML body whose last "@@" command has no end
// loses that command up to the next tag and stays HTML.
ComposerBodyText composerBodyForSend(int32_t messageType, bool editorShowsHtml, const QString& editorHtml,
                                     const QString& editorPlain, const QString& senderLine = QString());

// Removes the "@@" command texts of an HTML body; a command without end is removed up to the next
// tag (or the end).
QString htmlWithoutCommands(QString html);

// Gives the item the lists of the three fields: a field without addresses gives an empty list, so a
// recipient removed in the composer never receives the message. Whether a list holds an address
// that is not e-mail (the automatic type then needs no subject check).
bool applyRecipientLists(CApiMailItem& item, std::shared_ptr<CApiAddresses> to, std::shared_ptr<CApiAddresses> cc,
                         std::shared_ptr<CApiAddresses> bcc);

// Puts the body into the item: an HTML body loses its emoticon pictures to their text and carries as
// attachments named by content id the pictures that may go (the item's own, what the user inserted,
// pasted ones); every other picture loses its source. False when a picture could not be attached.
bool putComposerBody(CApiMailItem& item, const std::shared_ptr<CApiAccount>& api, const ComposerBodyText& text);
