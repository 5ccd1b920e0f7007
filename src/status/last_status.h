// The process-wide record of the last status and its message. Only the main thread uses it.
#pragma once

#include <cstddef>

#include "status/status_codes.h"

inline constexpr size_t LastMessageMax = 1024;

// Records code and message (absent or empty leaves the message empty; longer than
// LastMessageMax characters is cut) and returns code, so a failure records and returns in
// one step.
StatusCode setLastStatus(StatusCode code, const char* message);

// Copies the message with its terminator into message, when given (at least
// LastMessageMax + 1 bytes), and returns the recorded code.
StatusCode getLastStatus(char* message);
