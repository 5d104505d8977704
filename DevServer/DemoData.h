#pragma once
// The demo data set: for every configured user a personal folder with in-box, out-box, calendar,
// tasks and address book, each with a few entries, made through the server's own store.
#include <QString>

#include <optional>

class DevServer;

// Makes the users' folders and entries. A user whose personal folder exists already is left as it
// is. False with a message when the store cannot make a folder or an entry.
bool makeDemoData(DevServer& server, QString* error);

struct DevUser;

// A folder "big" ("Big folder") in the user's personal folder with `count` received mails of varied
// senders, subjects and dates, written in one pass (for benchmarks and for trying long lists by
// hand). The folder's server path, or nothing with a message.
std::optional<QString> makeBigFolder(DevServer& server, const DevUser& user, int count, QString* error);
