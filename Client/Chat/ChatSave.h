#pragma once
// A finished chat saved as a mail: the "TeamChat" template with its picture, originator, start time,
// participants and the conversation filled in, and the subject "chat with" and the other participants.
#include "Client/Chat/ChatText.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CApiArchive;
class CApiChatMessage;

struct ChatSaveResources
{
    std::optional<QString> templateText;  // none when missing, empty or not UTF-8
    QByteArray picture;                   // PNG; empty when missing
    QString chatWith;
    QString andOthers;
};
// The template "TeamChat.htm" and the picture "teamchat.png" of the program's resources, and the texts.
ChatSaveResources LoadChatSaveResources();

struct ChatSaveContent
{
    QString html;
    QString subject;
};
// Nothing without a template. `messages` in display order; a message without sender is left out.
std::optional<ChatSaveContent> ComposeChatSave(const ChatSaveResources& resources,
                                               const std::vector<ChatText::Participant>& participants,
                                               int32_t ownUserId,
                                               const std::vector<std::shared_ptr<CApiChatMessage>>& messages);
// Saves the mail into the archive as a new item (icon 133); false when nothing was saved.
bool Chat_SaveChat(CApiArchive* archive, const ChatSaveResources& resources,
                   const std::vector<ChatText::Participant>& participants, int32_t ownUserId,
                   const std::vector<std::shared_ptr<CApiChatMessage>>& messages);
