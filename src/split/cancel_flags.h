// The two process-wide cancel flags, set only through requestCancel and never cleared.
#pragma once

#include <atomic>

extern std::atomic<bool> cancelRequestedByUser;
extern std::atomic<bool> cancelRequested;
