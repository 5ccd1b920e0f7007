#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/outside_text.h"
#include "platform/platform.h"

namespace {

void writeToStandardOutput(const char* piece, size_t length) { fwrite(piece, 1, length, stdout); }

}  // namespace

// Paths and the system's descriptions are already in the character set of the user's locale,
// which is the terminal's; it also tells which characters are controls.
CharacterKind characterAt(const char* text) {
    mbstate_t state{};
    wchar_t character = 0;
    size_t available = strnlen(text, MB_LEN_MAX);
    size_t bytes = mbrtowc(&character, text, available, &state);
    // Incomplete, and there is no more text: the name ends inside the character.
    if (bytes == static_cast<size_t>(-2) && available < MB_LEN_MAX) return kindOfCutCharacter(text);
    if (bytes == static_cast<size_t>(-1) || bytes == static_cast<size_t>(-2) || bytes == 0)
        return kindOfStrayByte(text);
    return {bytes, isControlCodePoint(static_cast<unsigned long>(character))};
}

bool standardOutputIsConsole() { return isatty(STDOUT_FILENO) != 0; }

void printOutsideText(const char* before, const char* text, const char* after) {
    composeOutsideText(before, text, after, standardOutputIsConsole(), writeToStandardOutput);
}
