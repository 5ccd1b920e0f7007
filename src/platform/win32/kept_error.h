// The error code of the last failed operation, kept per thread beside the system's own last
// error, so that printing a message between the failure and its description (which may call
// the console and change GetLastError) cannot change it.
#pragma once

#include <windows.h>

void keepError(DWORD code);
