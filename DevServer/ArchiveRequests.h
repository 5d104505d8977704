#pragma once
// What the handlers of the archive tree share: reading a request's data, the reply, the caller's
// rights, and the kinds of the archive-directory request (`What` 36) answered in files of their own.
#include "DevServer/DevServer.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace DevArchiveRequests {

constexpr uint16_t kFailed = 0xFFFF;

struct Reply
{
    TRequestPacket p{DevServer::kMaxRequestData};
    Reply(DevSession& s, const TRequestPacket& request) { beginReply(s, request, p); }
};

// Offsets in an entry's record.
constexpr int kOwnerOffset = 12;
constexpr int kCreatorOffset = 426;

// Data bytes the request brought: a plain request has 512, a long one `DataSize`.
size_t receivedData(const TRequestPacket& r);
// The NUL-terminated text at data+offset, never read beyond the bytes received nor `limit` bytes.
QByteArray requestText(const TRequestPacket& r, size_t offset, size_t limit = DevServer::kMaxRequestData);
QByteArray requestBytes(const TRequestPacket& r, size_t offset, size_t len);
// The 430-byte record a request carries at data+0 (`length` bytes sent, the rest zero).
QByteArray requestRecord(const TRequestPacket& req, size_t length);
// Sends the reply with the data: a long reply when it does not fit the 512 data bytes.
void sendWithData(DevSession& s, TRequestPacket& reply, const QByteArray& data);
void logFor(DevSession& s, const QString& text);
// Answers a request of a session that is not logged on with a failure.
bool loggedOn(DevSession& s, const TRequestPacket& request);
// The existing local file or folder a path names, in whichever spelling it arrived; relative paths
// start at the working directory.
std::optional<QString> resolve(DevSession& s, const QByteArray& bytes);
std::optional<QString> resolveFolder(DevSession& s, const QByteArray& bytes);
// Whether the session holds the rights (0: reading) on the folder.
bool mayUse(DevSession& s, const QString& local, uint32_t needed = 0);
// Folders that are never deleted: the share, the archive root, the user folders and a personal folder.
bool isProtected(DevStore& store, const QString& local);

// Kinds of `What` 36 on the entries of an archive (ArchiveEntryHandlers.cpp).
void displayName(DevSession& s, TRequestPacket& req, Reply& r);
void resolveShortNames(DevSession& s, TRequestPacket& req, Reply& r);
void classifyNumbers(DevSession& s, TRequestPacket& req, Reply& r);
void addAddressEntry(DevSession& s, TRequestPacket& req, Reply& r);
void createEntry(DevSession& s, TRequestPacket& req, Reply& r);
void findByJobId(DevSession& s, TRequestPacket& req, Reply& r);
void textPreview(DevSession& s, TRequestPacket& req, Reply& r);
// Kinds of `What` 36 on tasks and meetings (TaskMeetingHandlers.cpp).
void taskCommand(DevSession& s, TRequestPacket& req, Reply& r);
void meetingOperation(DevSession& s, TRequestPacket& req, Reply& r);

}  // namespace DevArchiveRequests
