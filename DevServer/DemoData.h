#pragma once
// The demo data set: for every configured user a personal folder with in-box, out-box, calendar,
// tasks and address book, each with a few entries, made through the server's own store.
#include <QString>

class DevServer;

// Makes the users' folders and entries. A user whose personal folder exists already is left as it
// is. False with a message when the store cannot make a folder or an entry.
bool makeDemoData(DevServer& server, QString* error);
