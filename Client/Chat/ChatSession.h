#pragma once
// What a chat controller needs of the running session: its server calls run on the session's chat
// worker and finish on the GUI thread; texts, sounds and saving into the in-box.
#include "Client/Chat/ChatController.h"
#include "Client/Chat/ChatText.h"

class CSessionWorker;

// The session's worker for chat calls (made on first use, lives with the session).
CSessionWorker& ChatWorker(CAccount& session);
ChatServices ChatSessionServices(CAccount& session);
// The participants of a conversation with their names (a server call).
std::vector<ChatText::Participant> ChatParticipantsOf(CApiChatThread& thread);
