// The error code of the last failed operation, kept per thread like the Win32 last error,
// so that printing a message between the failure and its description cannot change it.
#pragma once

// Our own codes, which no errno has: a source that exists but is no regular file, and a source
// that is standard output itself.
inline constexpr int NotRegularFileError = -2;
inline constexpr int SourceIsOutputError = -3;

void keepError(int code);
