// Text that comes from outside the program (a name, an argument, the system's description),
// with the program's own text around it, prepared for standard output. On a console every
// control character of the outside text is shown as a visible escape, a backslash and three
// octal digits for each of its bytes ("\033" for Esc), so that a name cannot move the cursor,
// retitle the window or clear the screen; everything else, backslashes and the letters of any
// language included, stays as it is. Used by the backends' printOutsideText.
#pragma once

#include <cstddef>
#include <cstring>

struct CharacterKind {
    size_t bytes;  // at least 1
    bool control;
};

// The character that starts at text (never at its terminator) in the character set the text
// comes in: how many bytes it takes, and whether it is a control. Each backend gives its own.
CharacterKind characterAt(const char* text);

// C0, DEL and C1, and the format characters that change how the text around them is shown
// without showing themselves: the zero-width ones, the line and paragraph separators, the
// direction marks, embeddings, overrides and isolates ("report\u202Etxt.exe" shows as
// "reportexe.txt"), the invisible operators and the byte order mark.
inline bool isControlCodePoint(unsigned long c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x61c || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// A byte that starts no valid character: terminals of 8 bits take 0x80 to 0x9F for C1 controls.
inline CharacterKind kindOfStrayByte(const char* text) {
    unsigned char first = static_cast<unsigned char>(*text);
    return {1, first >= 0x80 && first <= 0x9f};
}

// A character that the end of the text cuts short: its bytes, to the end, are one character
// that shows as the terminal's mark for a broken one, and no control. Its later bytes belong to
// it and are no C1 controls, whatever their values.
inline CharacterKind kindOfCutCharacter(const char* text) { return {strlen(text), false}; }

// The most that composeOutsideText hands to write at once: enough that a report line (its name
// and a message of 1024 bytes, a few of them escaped) goes out in one piece, since after a stop
// every write to a console that takes no output waits for the output timer.
inline constexpr size_t OutsidePieceCapacity = 4096;

// Hands before, text and after to write, in order, in pieces of whole characters; with visible
// set, each control character of text goes as its escape. The program's own before and after
// are never changed.
void composeOutsideText(const char* before, const char* text, const char* after, bool visible,
                        void (*write)(const char* piece, size_t length));
