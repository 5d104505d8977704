/*
 * Turns what the composer's editor and address fields hold into the body and recipient lists of a
 * mail item. composerBodyForSend settles text type and texts and leaves `inserted` empty, so the
 * caller fills that before putComposerBody writes the result into the item. applyRecipientLists
 * works on the same item but needs neither of them.
 */
#include "Client/Composer/ComposerSend.h"

#include "Client/ClientContentViews/ContentImageHost.h"
#include "Client/Composer/ComposerPictures.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageConversion.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/items/MessageText.h"

QString htmlWithoutCommands(QString html)
{
    // Each round removes one unfinished command, so the loop ends.
    while (!PostGetHtmlText(QString(), html)) {
        qsizetype at = html.lastIndexOf(QLatin1String("@@"));
        if (at < 0)
            break;
        // In a longer run of "@" the last "@@" starts late, so this steps back to its first sign.
        // In "<p>a@@@x</p>" the search gives 5, the step back 4, and the cut up to the "<" at 8
        // leaves "<p>a</p>".
        while (at > 0 && html.at(at - 1) == u'@')
            --at;
        const qsizetype tag = html.indexOf(u'<', at);
        html.remove(at, (tag < 0 ? html.size() : tag) - at);
    }
    return html;
}

ComposerBodyText composerBodyForSend(int32_t messageType, bool editorShowsHtml, const QString& editorHtml,
                                     const QString& editorPlain, const QString& senderLine)
{
    ComposerBodyText body;
    QString plain = editorPlain;
    plain.replace(QChar::ParagraphSeparator, u'\n');
    plain.replace(QChar::LineSeparator, u'\n');
    MakePlainTextCRLF(plain);
    // Joined after the conversion, so the sender line keeps the line ends it was passed with.
    body.plain = senderLine + plain;
    if ((messageType == 0 || messageType == 1) && editorShowsHtml && !editorHtml.isEmpty()) {
        body.textType = 2;
        body.html = htmlWithoutCommands(editorHtml);
    }
    return body;
}

bool applyRecipientLists(CApiMailItem& item, std::shared_ptr<CApiAddresses> to, std::shared_ptr<CApiAddresses> cc,
                         std::shared_ptr<CApiAddresses> bcc)
{
    const std::weak_ptr<CApiAccount> account = item.account();
    bool other = false;
    const auto list = [&](std::shared_ptr<CApiAddresses> l) {
        if (!l)
            return std::make_shared<CApiAddresses>(account);
        // An empty list has no send type to judge and must not count as other.
        if (l->getCount() > 0 && !l->suggestSendType())
            other = true;
        return l;
    };
    item.setAddressesRecipients(list(std::move(to)));
    item.setAddressesCC(list(std::move(cc)));
    item.setAddressesBCC(list(std::move(bcc)));
    return other;
}

bool putComposerBody(CApiMailItem& item, const std::shared_ptr<CApiAccount>& api, const ComposerBodyText& text)
{
    const std::shared_ptr<CApiFormattedText> body = item.copyBodyText();
    // The plain text is stored for HTML bodies too. If a picture then fails, the item keeps this
    // new plain text while its HTML and text type stay as they were.
    body->setPlainText(text.plain);
    if (text.textType != 2) {
        body->setHtmlText(QString());
        body->setTextType(1);
        return true;
    }
    // Emoticons go first, while their "res" sources are still in the markup; the collector may
    // clear the source of a picture it does not pass on.
    QString html = ReplaceEmoticonImages(text.html, [](const QString& source) { return GetEmoticonText(source); });
    const CApiAttachmentsPtr attachments = item.copyAttachments();
    attachments->newExecCommand(2);
    CContentImageHost host(api, attachments, {});
    if (!CollectHtmlPictures(html, host, text.inserted))
        return false;
    body->setHtmlText(html);
    body->setTextType(2);
    return true;
}
