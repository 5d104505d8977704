#pragma once
// Lets the main window's commands open the address editor: an address row's double click or open
// command, and "New address" for the selected folder.
#include <functional>

class CAccount;
class QObject;

// The folder and its entry (or a new one) are read on a worker of the session that `session` answers
// at the time of the command, owned by `owner`; the editor opens when they have come. A folder or
// entry that cannot be read is reported, never silently dropped.
void InstallAddressEditor(std::function<CAccount*()> session, QObject* owner);
