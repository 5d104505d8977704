#pragma once
// Every group of answers registers its handlers here; DevServer installs them all at start.
class DevServer;

void installFileHandlers(DevServer& server);
void installInfoHandlers(DevServer& server);
void installLoginHandlers(DevServer& server);
void installPropertyHandlers(DevServer& server);
void installArchiveHandlers(DevServer& server);
void installSystemHandlers(DevServer& server);
void installSystemRecordHandlers(DevServer& server);
void installColumnDataHandlers(DevServer& server);
void installChatHandlers(DevServer& server);
