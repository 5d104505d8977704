#pragma once
// After a call whose exchange failed, the client cannot tell from the failure whether the server
// carried the request out before the connection went. These helpers wait for the transport's own
// reopen and then ask the server what happened.
#include <QString>

#include <optional>

class CApiHandle;

// How long a caller waits for the reopen before it gives up (the first attempt is made at once).
inline constexpr int kReconnectWaitMs = 5000;

// Whether the last remote call on the handle failed for want of an answer (no reply arrived).
bool LastExchangeFailed(const CApiHandle* handle);

// Waits until the connection is back and the server answers for the folder (which must exist).
bool WaitUntilReachable(CApiHandle* handle, const QString& folder, int waitMs = kReconnectWaitMs);

// Whether a server file exists, asked once the connection is back: nothing when the server cannot be
// reached within the wait. `folder` must exist; it tells a missing file from a failed call.
std::optional<bool> ServerFileExistsOnceReachable(CApiHandle* handle, const QString& path, const QString& folder,
                                                  int waitMs = kReconnectWaitMs);
