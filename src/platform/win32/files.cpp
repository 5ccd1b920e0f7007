#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/kept_error.h"

namespace {

// Keeps the system's last error and returns false, so a failing call reads as one line.
bool failed() {
    keepError(GetLastError());
    return false;
}

HANDLE systemHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle opened(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        failed();
        return InvalidFile;
    }
    return FileHandle{reinterpret_cast<intptr_t>(handle)};
}

}  // namespace

bool pathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES || failed(); }

bool lookUpFileSize(const char* path, uint64_t* size) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return failed();
    FindClose(search);
    *size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    return true;
}

FileHandle openForReading(const char* path) {
    FileHandle source = opened(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A device (NUL, CON, a serial line) or a pipe is no source: a read from it can wait for
    // ever, or end at once with nothing.
    if (isValid(source) && GetFileType(systemHandle(source)) != FILE_TYPE_DISK) {
        CloseHandle(systemHandle(source));
        keepError(ERROR_OPEN_FAILED);  // "The system cannot open the device or file specified."
        return InvalidFile;
    }
    return source;
}

FileHandle createNewFile(const char* path, FileHandle) {
    return opened(
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* bytesRead) {
    DWORD got = 0;
    if (!ReadFile(systemHandle(file), buffer, size, &got, nullptr)) return failed();
    *bytesRead = got;
    return true;
}

bool writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* bytesWritten) {
    DWORD put = 0;
    bool ok = WriteFile(systemHandle(file), data, size, &put, nullptr) || failed();
    *bytesWritten = put;
    if (ok && put == 0) {  // No progress and no error: report it rather than spin.
        keepError(ERROR_WRITE_FAULT);
        return false;
    }
    return ok;
}

bool closeFile(FileHandle file) { return CloseHandle(systemHandle(file)) || failed(); }

void yieldProcessor() { Sleep(0); }
