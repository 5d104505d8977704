constexpr uint16_t kFailed = 0xFFFF;
struct Reply
{
    TRequestPacket p{DevServer::kMaxRequestData};
    Reply(DevSession& s, const TRequestPacket& request) { beginReply(s, request, p); }
};
constexpr int kOwnerOffset = 12;
constexpr int kCreatorOffset = 426;
