#pragma once
// Delivery of a job the server took over (Jobs.h). Its command lines (JobCommands.h) say what to do:
// - "@@Archive= >path" (or "@@archive=>>path\"): the item is filed into that archive, nothing is sent;
// - otherwise the job is sent to its recipients ("@@NUMMER", "@@NUMBERLIST", "@@to"): an e-mail
//   address of a user of this server (the user's `mail`, else "<login>@<server name>.example", or
//   the login name) gets the item in that user's in-box as received; every other address and every
//   fax, SMS or DIrov number leaves nothing behind but the sender's copy: each sent job is filed in
//   the sender's out-box as sent.
// Items are written through the mail fixture writer (MailFixture.h), so watchers of the folder hear
// event 5 for each.
#include "DevServer/Jobs.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

#include <optional>
#include <utility>

class DevServer;
struct DevUser;
struct ServerConfig;

namespace DevJobDelivery {

// Delivers the job lying in `job.folder` and lists what it filed in `job.delivered`. False, with the
// reason, when the job cannot be parsed, names files it did not bring, or an item cannot be written
// (items filed before that stay).
bool deliver(DevServer& server, DevReceivedJob& job, QString* reason);

// The attendee list (property 40 lines) with the answers (the answer bits 0x7000) that the lines of
// an attendee's answer give for the same addresses, and, when given, the id of the answering
// attendee's calendar entry as those lines' tracking words; lines it cannot read stay as they are.
QByteArray withAnswers(const QByteArray& list, const QByteArray& answers,
                       std::optional<std::pair<uint32_t, uint32_t>> entry = std::nullopt);

// The user of this server an address (`"Name" <address>` or bare) belongs to; null for none.
const DevUser* localUser(const ServerConfig& config, const QString& address);
// A user's folder of the personal folder ("in", "out"; local path), made with its parents (and
// their entries) when missing.
std::optional<QString> userArchive(DevServer& server, int32_t userId, const QString& name, const QString& display);

}  // namespace DevJobDelivery
