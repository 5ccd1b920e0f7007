/*
 * Builds the commands that start the program under test and puts its output and the system's error
 * texts into a form the tests can compare. Compile-time macros supply the paths, and TestingWin32
 * or the preprocessor picks the platform's branch. For an expected message, systemText looks up
 * the failure's code through known, then asks the helper program on Win32 or strerror on POSIX.
 */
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

#ifndef KAVREN_SYSTEM_CP_PATH
#define KAVREN_SYSTEM_CP_PATH ""
#endif

std::vector<std::string> programCommand() {
    std::string runner = KAVREN_RUNNER;
    if (runner.empty()) return {KAVREN_PATH};
    return {runner, KAVREN_PATH};
}

std::vector<std::string> systemCodePageCommand() {
    if (!TestingWin32) return {};
    return {KAVREN_RUNNER, KAVREN_SYSTEM_CP_PATH};
}

// "a\r\nb\nc" becomes "a\nb<bare line feed>\nc". The look back reads raw, not text, because the
// "\r" has already been dropped from text. A "\r" with no line feed after it stays.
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

namespace {

// Each failure with the code that the system gives it on POSIX and on Win32.
struct KnownError {
    SystemError error;
    // 0 where no errno value applies; systemText then gives a fixed text.
    int posixCode;
    unsigned win32Code;
};

constexpr KnownError knownErrors[] = {
    {SystemError::FileExists, EEXIST, 80},      // ERROR_FILE_EXISTS
    {SystemError::MissingFolder, ENOENT, 3},    // ERROR_PATH_NOT_FOUND
    {SystemError::DirectorySource, EISDIR, 5},  // ERROR_ACCESS_DENIED
    {SystemError::FileTooLarge, EFBIG, 223},    // ERROR_FILE_TOO_LARGE
    {SystemError::DiskFull, ENOSPC, 112},       // ERROR_DISK_FULL
    {SystemError::NotAFile, 0, 110},            // ERROR_OPEN_FAILED; on POSIX, the program's own words
    {SystemError::InvalidName, 0, 123},         // ERROR_INVALID_NAME; Win32 only
    {SystemError::SharingViolation, 0, 32},     // ERROR_SHARING_VIOLATION; Win32 only
};

const KnownError& known(SystemError error) {
    for (const KnownError& entry : knownErrors)
        if (entry.error == error) return entry;
    // Reached only by an enumerator without a row, which would pass for FileExists: a new
    // SystemError needs its row above.
    return knownErrors[0];
}

}  // namespace

#if KAVREN_TESTED_WIN32

#ifndef KAVREN_ERROR_TEXT
#error "KAVREN_ERROR_TEXT must name the program that prints a Win32 error's description"
#endif

// Asked of kavren.exe's own platform layer, under Wine, by a helper program.
std::string systemText(SystemError error, const std::vector<std::string>& environment) {
    ProgramSetting setting;
    // The runner is what starts here, so the helper's path goes first among the arguments, then
    // the code in decimal, "5" for DirectorySource.
    setting.program = KAVREN_RUNNER;
    setting.environment = environment;
    ProgramResult result = runKavrenProgram({KAVREN_ERROR_TEXT, std::to_string(known(error).win32Code)}, setting);
    std::string text = comparableOutput(result.out);
    // Takes off one line feed, the helper's line end, so that the text fits inside a longer
    // message.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

#else

std::string systemText(SystemError error, const std::vector<std::string>&) {
    int code = known(error).posixCode;
    return code != 0 ? strerror(code) : "Not a regular file";
}

#endif
