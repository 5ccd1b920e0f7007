// The error code of the last failed operation, kept per thread like the Win32 last error,
// so that printing a message between the failure and its description cannot change it.
#pragma once

// Our own code for a source that exists but is no regular file; no errno has this value.
inline constexpr int NotRegularFileError = -2;

void keepError(int code);
