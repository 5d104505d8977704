/*
 * Saves a chat as a mail item in an archive. LoadChatSaveResources reads the template, the picture
 * and the subject texts; ComposeChatSave fills the template and builds the subject without
 * touching the archive; Chat_SaveChat composes first and creates the item only when that
 * succeeded. The template is the one resource that can stop a save: without it ComposeChatSave
 * returns nothing and Chat_SaveChat returns false.
 */
#include "Client/Chat/ChatSave.h"

#include "Platform/ResourceTable.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/RemoteChat.h"
#include "QVAPI/items/SendOptions.h"

#include <QFile>
#include <QStringDecoder>

namespace {

constexpr int32_t kMailType = 2;
constexpr int32_t kChatIcon = 133;
constexpr uint32_t kSaveAsNew = 1;

QString formatted(int64_t time, const char* pattern)
{
    QString out;
    FormatDateTimeStringWithFormat(time, QString::fromLatin1(pattern), out);
    return out;
}

// Empty when the sender is null or is not a CApiAddress, as the cast then gives null.
QString displayName(const std::shared_ptr<CApiChatMessage>& m)
{
    QString name;
    if (const auto sender = std::dynamic_pointer_cast<CApiAddress>(m->sender()))
        sender->getDisplayName(name);
    return name;
}

}  // namespace

ChatSaveResources LoadChatSaveResources()
{
    ChatSaveResources r;
    const QString dir = ResourceTable::resourceDir() + QLatin1Char('/');
    QFile html(dir + QStringLiteral("TeamChat.htm"));
    if (html.open(QIODevice::ReadOnly)) {
        // Stateless makes a sequence cut off at the end of the file count as an error instead of
        // being held back for a next chunk. The decoding runs on conversion to QString, so
        // hasError tells something only after that line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(html.readAll());
        if (!decoder.hasError() && !text.isEmpty())
            r.templateText = text;
    }
    QFile picture(dir + QStringLiteral("teamchat.png"));
    if (picture.open(QIODevice::ReadOnly))
        r.picture = picture.readAll();
    r.chatWith = ResourceTable::lookup(QStringLiteral("IDS_CHAT_WITH"));
    r.andOthers = ResourceTable::lookup(QStringLiteral("IDS_AND_OTHERS"));
    return r;
}

std::optional<ChatSaveContent> ComposeChatSave(const ChatSaveResources& resources,
                                               const std::vector<ChatText::Participant>& participants,
                                               int32_t ownUserId,
                                               const std::vector<std::shared_ptr<CApiChatMessage>>& messages)
{
    if (!resources.templateText)
        return std::nullopt;
    std::vector<ChatText::Saved> saved;
    for (const auto& m : messages) {
        // Messages without a sender are left out of the body. One whose sender is not a
        // CApiAddress stays, with user id 0 and the flag false to mark that id as no real one.
        if (!m || !m->sender())
            continue;
        const auto address = std::dynamic_pointer_cast<CApiAddress>(m->sender());
        saved.push_back({displayName(m), address ? address->userID() : 0, address != nullptr, m->messageText(),
                         m->sendTime()});
    }
    QStringList attendees;
    for (const auto& p : participants)
        attendees << p.name;
    // Supplies the value for a placeholder name. An empty string means a known name with nothing
    // to show, nullopt a name not handled here.
    const auto value = [&](const QString& name) -> std::optional<QString> {
        if (name == QStringLiteral("IMAGE")) {
            if (resources.picture.isEmpty())
                return QString();
            // The picture travels inside the HTML as base64, so the saved item depends on no
            // separate image file.
            return QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                .arg(QString::fromLatin1(resources.picture.toBase64()));
        }
        // Taken from the first entry of the full list, even when that one was left out of the body
        // for lack of a sender; the name is then empty.
        if (name == QStringLiteral("ORIGINATOR"))
            return messages.empty() || !messages.front() ? QString() : displayName(messages.front()).toHtmlEscaped();
        if (name == QStringLiteral("STARTTIME"))
            return messages.empty() || !messages.front() ? QString()
                                                         : formatted(messages.front()->sendTime(), "dd.MM.yyyy HH:mm");
        if (name == QStringLiteral("ATTENDEES"))
            return attendees.join(QStringLiteral(", ")).toHtmlEscaped();
        if (name == QStringLiteral("BODY"))
            return ChatText::conversationHtml(saved, [](int64_t t) { return formatted(t, "HH:mm"); });
        return std::nullopt;
    };
    return ChatSaveContent{ChatText::expandTemplate(*resources.templateText, value),
                           ChatText::subject(resources.chatWith, resources.andOthers, participants, ownUserId)};
}

bool Chat_SaveChat(CApiArchive* archive, const ChatSaveResources& resources,
                   const std::vector<ChatText::Participant>& participants, int32_t ownUserId,
                   const std::vector<std::shared_ptr<CApiChatMessage>>& messages)
{
    if (!archive)
        return false;
    const std::optional<ChatSaveContent> content = ComposeChatSave(resources, participants, ownUserId, messages);
    if (!content)
        return false;
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemWithType(kMailType));
    if (!item)
        return false;
    // A missing body or options object skips only its own step; the subject and the save still
    // follow.
    if (const std::shared_ptr<CApiFormattedText> body = item->copyBodyText()) {
        body->setHtmlText(content->html);
        body->setPlainText(QStringLiteral("@@setsrflags 0, 2, -1, 256@@\r\n"));
        body->setTextType(2);
    }
    item->setSubject(content->subject);
    if (const auto options = item->copyOptions())
        options->setIconNo(kChatIcon);
    item->save(archive, kSaveAsNew);
    return true;
}
