/*
 * Holds one status record in static storage, which setLastStatus overwrites and getLastStatus
 * copies out. The stored message ends in a terminator after every call, which the strlen in
 * getLastStatus relies on.
 */
#include "status/last_status.h"

#include <cstring>

namespace {

struct LastStatus {
    StatusCode code;
    char message[LastMessageMax + 1];
};

LastStatus lastStatus = {StatusOk, ""};

}  // namespace

StatusCode setLastStatus(StatusCode code, const char* message) {
    lastStatus.code = code;
    size_t length = message == nullptr ? 0 : strnlen(message, LastMessageMax);
    // A null message has length 0, so memcpy is not given a null source.
    if (length > 0) memcpy(lastStatus.message, message, length);
    lastStatus.message[length] = '\0';
    return code;
}

StatusCode getLastStatus(char* message) {
    if (message != nullptr) memcpy(message, lastStatus.message, strlen(lastStatus.message) + 1);
    return lastStatus.code;
}
