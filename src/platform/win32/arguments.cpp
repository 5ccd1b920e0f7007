#include "platform/win32/arguments.h"

#include <windows.h>

#include <cwchar>

#include "platform/platform.h"

namespace {

// The program's arguments for the whole run; static, for its size.
AnsiCommandLine commandLine;

// The argument in the code page with these flags, terminator included; 0 when the conversion
// fails or does not fit.
size_t convert(const wchar_t* argument, UINT codePage, DWORD flags, BOOL* usedDefault, char* buffer, size_t capacity) {
    // -1: the terminator is converted too.
    int bytes = WideCharToMultiByte(codePage, flags, argument, -1, nullptr, 0, nullptr, usedDefault);
    if (bytes <= 0 || static_cast<size_t>(bytes) > capacity) return 0;
    bytes = WideCharToMultiByte(codePage, flags, argument, -1, buffer, bytes, nullptr, usedDefault);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

}  // namespace

size_t toAnsiCodePage(const wchar_t* argument, unsigned codePage, char* buffer, size_t capacity, bool* exact) {
    // For UTF-8 the system takes neither the best-fit flags nor the used-default flag; what it
    // cannot spell is an unpaired surrogate, for which WC_ERR_INVALID_CHARS fails the conversion.
    bool utf8 = codePage == CP_UTF8;
    BOOL usedDefault = FALSE;
    size_t bytes = convert(argument, codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                           utf8 ? nullptr : &usedDefault, buffer, capacity);
    *exact = bytes != 0 && !usedDefault;
    // For the message: the characters that could be kept, the default character (U+FFFD in
    // UTF-8) for the rest.
    if (bytes == 0) bytes = convert(argument, codePage, 0, nullptr, buffer, capacity);
    return bytes;
}

bool convertCommandLine(int argc, const wchar_t* const* argv, AnsiCommandLine* line) {
    UINT codePage = GetACP();
    if (argc < 0 || static_cast<size_t>(argc) + 1 > sizeof line->vector / sizeof line->vector[0]) return false;
    size_t used = 0;
    line->count = argc;
    line->firstInexact = 0;
    for (int i = 0; i < argc; ++i) {
        bool exact = false;
        size_t bytes = toAnsiCodePage(argv[i], codePage, line->bytes + used, sizeof line->bytes - used, &exact);
        if (bytes == 0) return false;
        if (i > 0 && !exact && line->firstInexact == 0) line->firstInexact = i;
        line->vector[i] = line->bytes + used;
        used += bytes;
    }
    line->vector[argc] = nullptr;  // argv[argc], as the C runtime leaves it
    return true;
}

const char* const* takeArguments(int argc, wchar_t** argv) {
    return convertCommandLine(argc, argv, &commandLine) ? commandLine.vector : nullptr;
}

int firstInexactArgument() { return commandLine.firstInexact; }
