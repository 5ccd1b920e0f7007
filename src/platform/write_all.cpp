#include "platform/platform.h"

// A synchronous write to a disk file writes everything or fails; the loop makes sure of it on
// any other kind of file as well, whatever the backend.
bool writeAll(FileHandle file, const void* data, uint32_t size, uint32_t* bytesWritten) {
    const char* next = static_cast<const char*>(data);
    uint32_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        uint32_t put = 0;
        ok = writeFile(file, next + done, size - done, &put);
        done += put;
    }
    *bytesWritten = done;
    return ok;
}
