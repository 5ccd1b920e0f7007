/*
 * Fetches the description of the last platform failure, trims its end and puts it in parentheses
 * after a message. The description goes to a local buffer first, so a failed fetch leaves the
 * message untouched and ready for a plain full stop.
 */
#include "status/system_error_text.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

bool getSystemErrorText(char* buffer, size_t size) {
    if (size == 0 || size > UINT32_MAX) return false;
    if (!describeLastError(buffer, static_cast<uint32_t>(size))) return false;
    // The cast in the loop keeps bytes from 0x80 up, negative where char is signed, from being
    // trimmed as blanks.
    size_t length = strlen(buffer);
    while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) <= 0x20) --length;
    buffer[length] = '\0';
    return true;
}

bool appendSystemErrorText(char* message, size_t capacity) {
    size_t length = strnlen(message, capacity);
    // " (" and ")." take four bytes; the terminator and at least an empty description one more.
    if (length + 5 <= capacity) {
        // With capacity 20 and length 10 the room is 6, five characters and a terminator: 10 + 2 +
        // 5 + 2 + 1 = 20.
        size_t room = capacity - length - 4;
        if (room > SystemTextMax) room = SystemTextMax;
        char description[SystemTextMax];
        if (getSystemErrorText(description, room)) {
            size_t textLength = strlen(description);
            char* end = message + length;
            memcpy(end, " (", 2);
            memcpy(end + 2, description, textLength);
            memcpy(end + 2 + textLength, ").", 3);
            return true;
        }
    }
    if (length + 2 <= capacity) memcpy(message + length, ".", 2);
    return false;
}
