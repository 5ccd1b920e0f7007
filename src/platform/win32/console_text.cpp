// Text for standard output in the characters it means. Paths and the system's descriptions
// (FormatMessageA) are in the ANSI code page, while a console shows the bytes it is given in
// its own output code page, the OEM one unless the user changed it: "Accès refusé." would show
// wrong letters, and msvcrt.dll hands the console the bytes as they are. So on a console the
// text goes out as UTF-16, which shows the same characters whatever the console's code page;
// to a file or a pipe the bytes are written as they are.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

constexpr size_t PieceBytes = 256;

// The bytes of the character that starts at text, in the code page: two for the lead byte of
// a double-byte code page, up to four in UTF-8 (which Windows 10 offers as the ANSI code page).
size_t characterLength(UINT codePage, const char* text) {
    size_t length = 1;
    if (codePage == CP_UTF8) {
        while (length < 4 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    } else if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[0])) && text[1] != '\0') {
        length = 2;
    }
    return length;
}

}  // namespace

void printText(const char* text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) {
        fputs(text, stdout);
        return;
    }
    // What the C library still holds comes first.
    fflush(stdout);
    UINT codePage = GetACP();
    while (*text != '\0') {
        // A piece of whole characters; each byte gives at most one UTF-16 unit, and a UTF-8
        // character of four bytes two.
        size_t bytes = 0;
        while (text[bytes] != '\0') {
            size_t length = characterLength(codePage, text + bytes);
            if (bytes + length > PieceBytes) break;
            bytes += length;
        }
        wchar_t wide[PieceBytes];
        int units = MultiByteToWideChar(codePage, 0, text, static_cast<int>(bytes), wide, static_cast<int>(PieceBytes));
        // A console that refuses the text fails no split, as a failed write to it never does.
        DWORD written;
        if (units > 0) WriteConsoleW(output, wide, static_cast<DWORD>(units), &written, nullptr);
        text += bytes;
    }
}
