// Text for standard output in the characters it means. Paths and the system's descriptions
// (FormatMessageA) are in the ANSI code page, while a console shows the bytes it is given in
// its own output code page, the OEM one unless the user changed it: "Accès refusé." would show
// wrong letters, and msvcrt.dll hands the console the bytes as they are. So on a console the
// text goes out as UTF-16, which shows the same characters whatever the console's code page;
// to a file or a pipe the bytes are written as they are.
#include <windows.h>

#include <cstdio>

#include "platform/outside_text.h"
#include "platform/platform.h"

namespace {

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

// Whether the character that starts at text is cut short by the end of the text: a lead byte
// whose following bytes, all of them continuation bytes, end before the character would.
bool endsInsideCharacter(UINT codePage, const char* text) {
    unsigned char lead = static_cast<unsigned char>(text[0]);
    if (codePage != CP_UTF8) return IsDBCSLeadByteEx(codePage, lead) && text[1] == '\0';
    size_t announced = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 1;
    size_t length = 1;
    while (length < announced && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return length < announced && text[length] == '\0';
}

HANDLE consoleOutput() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return nullptr;
    return output;
}

void writeToStandardOutput(const char* piece, size_t length) { fwrite(piece, 1, length, stdout); }

// A piece of whole characters in one console write: a line in pieces could lose its end after a
// stop. Each byte gives at most one UTF-16 unit, and a UTF-8 character of four bytes two.
void writeToConsole(const char* piece, size_t length) {
    wchar_t wide[OutsidePieceCapacity];
    int units =
        MultiByteToWideChar(GetACP(), 0, piece, static_cast<int>(length), wide, static_cast<int>(OutsidePieceCapacity));
    // A console that refuses the text fails no split, as a failed write to it never does.
    DWORD written;
    if (units > 0) WriteConsoleW(consoleOutput(), wide, static_cast<DWORD>(units), &written, nullptr);
}

}  // namespace

bool standardOutputIsConsole() { return consoleOutput() != nullptr; }

// A byte the code page does not define starts no character; the code page's controls are those
// of Unicode.
CharacterKind characterAt(const char* text) {
    UINT codePage = GetACP();
    size_t bytes = characterLength(codePage, text);
    wchar_t wide[2];
    int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(bytes), wide, 2);
    if (units <= 0) return endsInsideCharacter(codePage, text) ? kindOfCutCharacter(text) : kindOfStrayByte(text);
    return {bytes, units == 1 && isControlCodePoint(wide[0])};
}

void printOutsideText(const char* before, const char* text, const char* after) {
    if (consoleOutput() == nullptr) {
        composeOutsideText(before, text, after, false, writeToStandardOutput);
        return;
    }
    // What the C library still holds comes first.
    fflush(stdout);
    composeOutsideText(before, text, after, true, writeToConsole);
}
