/*
 * Joins a leading text, a text from outside and a trailing text in a fixed buffer, and hands the
 * result to a write callback in pieces of at most OutsidePieceCapacity bytes. On request, control
 * characters of the middle text become octal escapes.
 */
#include "platform/outside_text.h"

#include <cstring>

namespace {

// "\ooo" for each byte.
constexpr size_t EscapeBytes = 4;

struct Piece {
    char bytes[OutsidePieceCapacity];
    size_t length = 0;
    void (*write)(const char*, size_t);

    // Flushes only when the wanted bytes do not fit, so a character or escape shorter than the
    // buffer is never split between two writes.
    void makeRoom(size_t wanted) {
        if (length + wanted <= OutsidePieceCapacity) return;
        if (length > 0) write(bytes, length);
        length = 0;
    }
    // Bytes of one whole character, or of the program's own text, which may be split anywhere
    // since it is ASCII.
    void add(const char* text, size_t count) {
        while (count > 0) {
            makeRoom(count < OutsidePieceCapacity ? count : OutsidePieceCapacity);
            size_t taken = count < OutsidePieceCapacity - length ? count : OutsidePieceCapacity - length;
            memcpy(bytes + length, text, taken);
            length += taken;
            text += taken;
            count -= taken;
        }
    }
    void addEscaped(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            unsigned char byte = static_cast<unsigned char>(text[i]);
            // Three octal digits hold 2, 3 and 3 bits: byte 27 gives 0, 3, 3, written as \033.
            char escape[EscapeBytes] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                        static_cast<char>('0' + ((byte >> 3) & 7)),
                                        static_cast<char>('0' + (byte & 7))};
            add(escape, EscapeBytes);
        }
    }
};

}  // namespace

void composeOutsideText(const char* before, const char* text, const char* after, bool visible,
                        void (*write)(const char* piece, size_t length)) {
    Piece piece;
    piece.write = write;
    piece.add(before, strlen(before));
    while (*text != '\0') {
        CharacterKind kind = visible ? characterAt(text) : CharacterKind{strlen(text), false};
        // strnlen keeps a character's length from reaching past the terminator. The length must be
        // at least 1, or the loop would not advance.
        size_t bytes = strnlen(text, kind.bytes);
        if (kind.control)
            piece.addEscaped(text, bytes);
        else
            piece.add(text, bytes);
        text += bytes;
    }
    piece.add(after, strlen(after));
    if (piece.length > 0) write(piece.bytes, piece.length);
}
