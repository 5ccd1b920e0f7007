#include <windows.h>

#include <cstring>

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

// Only a file on a disk is a source or a part. A name can open a device instead: NUL, CON, a
// serial line, and on Windows also these names with an extension ("NUL.ZIP", "nul.tar.gz",
// "Nul .bak"), or a pipe. A read from one can wait for ever or end at once with nothing, and
// a write to NUL goes nowhere while the split reports "Done.". What opened is closed unused.
FileHandle onDiskOnly(FileHandle file) {
    if (isValid(file) && GetFileType(systemHandle(file)) != FILE_TYPE_DISK) {
        CloseHandle(systemHandle(file));
        keepError(ERROR_OPEN_FAILED);  // "The system cannot open the device or file specified."
        return InvalidFile;
    }
    return file;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the path holds a colon beyond its drive prefix. On NTFS "C:\dev\x:s_1" is the
// stream "s_1" of a file "x", which no listing of the folder shows. The prefix is an optional
// "\\?\", "\\.\" or "\??\" and then an optional drive letter with its colon ("C:"; a
// relative "x:s" is the path "s" on drive X:). The colon's byte is no part of a longer
// character in any ANSI code page (the trail bytes of the double-byte ones start at 0x40).
bool namesAStream(const char* path) {
    const char* rest = path;
    if ((isSeparator(rest[0]) && isSeparator(rest[1]) && (rest[2] == '?' || rest[2] == '.') && isSeparator(rest[3])) ||
        (rest[0] == '\\' && rest[1] == '?' && rest[2] == '?' && rest[3] == '\\'))
        rest += 4;
    if (((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) && rest[1] == ':') rest += 2;
    return strchr(rest, ':') != nullptr;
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

bool openFileSize(FileHandle file, uint64_t* size) {
    LARGE_INTEGER found;
    if (!GetFileSizeEx(systemHandle(file), &found)) return failed();
    *size = static_cast<uint64_t>(found.QuadPart);
    return true;
}

FileHandle openForReading(const char* path) {
    return onDiskOnly(opened(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// A new file takes the permissions of its folder: nothing to take from the source.
PartModel partModelOf(FileHandle) { return PartModel{}; }

// A part is refused, before anything is created, when its name would make a stream, and
// closed unwritten when its name opened a device.
FileHandle createNewFile(const char* path, PartModel*) {
    if (namesAStream(path)) {
        keepError(ERROR_INVALID_NAME);  // "The filename, directory name, or volume label syntax is incorrect."
        return InvalidFile;
    }
    return onDiskOnly(opened(
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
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
