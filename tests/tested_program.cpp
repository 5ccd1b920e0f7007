#include "tested_program.h"

#include <cerrno>
#include <cstring>

#include "program_run.h"

#ifndef KAVREN_PATH
#error "KAVREN_PATH must name the program under test"
#endif
#ifndef KAVREN_RUNNER
#define KAVREN_RUNNER ""
#endif

std::vector<std::string> programCommand() {
    std::string runner = KAVREN_RUNNER;
    if (runner.empty()) return {KAVREN_PATH};
    return {runner, KAVREN_PATH};
}

std::string comparableOutput(const std::string& raw) {
    if (!TestingWin32) return raw;
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += "<bare line feed>";
        text += raw[i];
    }
    return text;
}

#if KAVREN_TESTED_WIN32

#ifndef KAVREN_ERROR_TEXT
#error "KAVREN_ERROR_TEXT must name the program that prints a Win32 error's description"
#endif

std::string systemText(SystemError error) {
    unsigned code = 0;
    switch (error) {
    case SystemError::FileExists:
        code = 80;
        break;  // ERROR_FILE_EXISTS
    case SystemError::MissingFolder:
        code = 3;
        break;  // ERROR_PATH_NOT_FOUND
    case SystemError::DirectorySource:
        code = 5;
        break;  // ERROR_ACCESS_DENIED
    case SystemError::FileTooLarge:
        code = 223;
        break;  // ERROR_FILE_TOO_LARGE
    case SystemError::DiskFull:
        code = 112;
        break;  // ERROR_DISK_FULL
    }
    ProgramSetting setting;
    setting.program = KAVREN_RUNNER;
    ProgramResult result = runKavrenProgram({KAVREN_ERROR_TEXT, std::to_string(code)}, setting);
    std::string text = comparableOutput(result.out);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

#else

std::string systemText(SystemError error) {
    switch (error) {
    case SystemError::FileExists:
        return strerror(EEXIST);
    case SystemError::MissingFolder:
        return strerror(ENOENT);
    case SystemError::DirectorySource:
        return strerror(EISDIR);
    case SystemError::FileTooLarge:
        return strerror(EFBIG);
    case SystemError::DiskFull:
        return strerror(ENOSPC);
    }
    return "";
}

#endif
