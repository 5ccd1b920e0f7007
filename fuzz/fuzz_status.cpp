// The status record and the composition of messages: any message length, any capacity that
// leaves room for the message, any description the system could give.
#include <cstring>
#include <string>

#include "fake_platform.h"
#include "fuzz_input.h"
#include "status/last_status.h"
#include "status/status_codes.h"
#include "status/system_error_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // The capacity is 1 to 2048, below the 4096 bytes of the buffer, so guard bytes always remain
    // behind it.
    size_t capacity = 1 + input.number(2) % 2048;
    size_t messageLength = input.number(2) % capacity;  // a terminated message fits
    uint8_t hasDescription = input.byte();
    std::string rest = input.rest();
    std::string message = rest.substr(0, std::min(messageLength, rest.size()));
    message = message.substr(0, strnlen(message.c_str(), message.size()));
    // The description starts where the cut message ends. If a NUL cut the message, that NUL comes
    // first here and the description becomes empty: "ab\0cd" with length 4 gives "ab" and "".
    std::string description = rest.size() > message.size() ? rest.substr(message.size()) : "";
    description = description.substr(0, strnlen(description.c_str(), description.size()));

    // The record keeps the first 1024 characters of any message.
    setLastStatus(static_cast<StatusCode>(hasDescription % StatusCodeCount), message.c_str());
    char stored[LastMessageMax + 1];
    // Filled with a byte that is not NUL, so that a terminator found later can only have been
    // written by getLastStatus.
    memset(stored, 'x', sizeof stored);
    require(getLastStatus(stored) == static_cast<StatusCode>(hasDescription % StatusCodeCount), "the code changed");
    require(memchr(stored, '\0', sizeof stored) != nullptr, "the stored message is not terminated");
    require(std::string(stored) == message.substr(0, LastMessageMax), "the stored message is not the message cut");

    resetFakePlatform();
    fakePlatform().lastError = hasDescription % 2 == 0 ? 0 : 1;
    // An empty description is replaced by one control character, which the stripping below removes
    // again; when it is added, the expected ending is " ().".
    fakePlatform().wholeDescription = description.empty() ? std::string(1, '\x01') : description;

    static char buffer[4096];
    memset(buffer, '#', sizeof buffer);
    memcpy(buffer, message.c_str(), message.size() + 1);
    bool added = appendSystemErrorText(buffer, capacity);

    require(memchr(buffer, '\0', capacity) != nullptr, "the result is not terminated within its capacity");
    size_t untouched = capacity;
    while (untouched < sizeof buffer && buffer[untouched] == '#') ++untouched;
    require(untouched == sizeof buffer, "a byte written past the capacity");
    std::string result(buffer);
    // The 4 counts " (" and ")."; the room left must also hold the terminator. With capacity 20
    // and a 5-character message it is 11, so 10 characters of description fit: 5 + 2 + 10 + 2 + 1
    // = 20. The comparison comes first because the unsigned subtraction would wrap.
    size_t room = capacity >= message.size() + 4 ? std::min<size_t>(capacity - message.size() - 4, SystemTextMax) : 0;
    bool fits = fakePlatform().lastError != 0 && message.size() + 5 <= capacity &&
                fakePlatform().wholeDescription.size() + 1 <= room;
    require(added == fits, "a description was added without room, or left out with room");
    // Trailing blanks and control characters are dropped only for the expected text; the fit above
    // counts the description with them. The unsigned cast keeps bytes from 0x80 up from comparing
    // as negative and being stripped.
    std::string stripped = fakePlatform().wholeDescription;
    while (!stripped.empty() && static_cast<unsigned char>(stripped.back()) <= 0x20) stripped.pop_back();
    if (added) {
        require(result == message + " (" + stripped + ").", "the description is not appended as it should be");
    } else if (message.size() + 2 <= capacity) {
        require(result == message + ".", "no description, and no full stop");
    } else {
        require(result == message, "a message without room was changed");
    }
    return 0;
}
