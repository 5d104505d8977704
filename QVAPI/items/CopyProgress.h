#pragma once
// The bytes each whole-file copy of the calling thread writes (CopyLocalToServer and its kin) are
// reported to the observer while it is set, so that a send can show how far its attachments are.
#include <cstdint>
#include <functional>

using CopyProgress = std::function<void(int64_t bytes)>;
// Sets the calling thread's observer (empty: no reports); answers the previous one.
CopyProgress SetThreadCopyProgress(CopyProgress observer);
