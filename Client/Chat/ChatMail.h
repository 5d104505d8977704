#pragma once
// Live comments on a mail: whether a record can carry them, and the conversation of a shown mail with
// its stored messages.
#include <memory>
#include <vector>

class CApiChatMessage;
class CApiChatThread;
class CApiMailItem;
class TSendRec;

// True for a record with a job id, or for an e-mail record with Options bit 0 set and bit 5 clear.
bool Chat_CheckSendRec(const TSendRec& record);

// The conversation of the mail (started on the server when it has none; its participants are the
// stored ones, or the sender and the recipients that are users of the server), with the stored
// messages appended to `history`. Null when the sender is no user of the server or nothing could be
// started. `mayWrite` becomes false when the mail's archive may not be changed.
std::shared_ptr<CApiChatThread> Chat_FromMailItemRetained(const std::shared_ptr<CApiMailItem>& item,
                                                          std::vector<std::shared_ptr<CApiChatMessage>>& history,
                                                          bool* mayWrite);
