// The program that the end-to-end tests run: the built kavren, or the Win32 kavren.exe run
// under Wine, with what differs between the two in one place.
#pragma once

#include <string>
#include <vector>

#if KAVREN_TESTED_WIN32
inline constexpr bool TestingWin32 = true;
#else
inline constexpr bool TestingWin32 = false;
#endif

// The command that starts the program, to which its arguments are appended.
std::vector<std::string> programCommand();

// Under Wine kavren.exe runs with the UTF-8 code page that its manifest asks for, as on Windows
// 10 version 1903 and later. This command starts the same program without that setting, as
// older Windows run it, in the system's ANSI code page (Windows-1252 in Wine's English); it
// is empty on POSIX.
std::vector<std::string> systemCodePageCommand();

// Standard output as the tests compare it. The Win32 C library writes "\r\n" for each line
// feed; that is turned back into "\n", and a line feed without its "\r" is marked so that the
// comparison shows it.
std::string comparableOutput(const std::string& raw);

// The failures the tests provoke with real files, for the system's description of each.
enum class SystemError {
    FileExists,
    MissingFolder,
    DirectorySource,
    FileTooLarge,
    DiskFull,
    NotAFile,
    InvalidName,
    SharingViolation
};

// The system's own description, as the program shows it: asked of the system at run time.
// Under Wine it is asked with environment set as for the program's run (Wine's language
// follows the locale); the POSIX one is the test's own, in the C locale.
std::string systemText(SystemError error, const std::vector<std::string>& environment = {});
