/*
 * Keeps an error code for each thread, so that later system calls cannot replace it before
 * describeLastError turns it into text.
 */
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/kept_error.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

void keepError(DWORD code) { lastError = code; }

bool describeLastError(char* buffer, uint32_t size) {
    if (lastError == ERROR_SUCCESS || size == 0) return false;
    // Some system messages hold inserts such as %1; no arguments are passed for them, so they must
    // stay unexpanded.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, lastError,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, size, nullptr);
    return length != 0;
}

bool lastErrorIsInterruption() { return false; }
