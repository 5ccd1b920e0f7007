// The status codes that operations report, and their display names.
#pragma once

#include <cstdint>

using StatusCode = int32_t;

// The codes the program reports, each named after its English name (StatusCannotOpenFile is
// "CANNOT OPEN FILE").

inline constexpr StatusCode StatusOk = 0;
inline constexpr StatusCode StatusUserExit = 2;
inline constexpr StatusCode StatusOutOfRange = 6;
inline constexpr StatusCode StatusCannotOpenFile = 28;
inline constexpr StatusCode StatusCannotCloseFile = 29;
inline constexpr StatusCode StatusCannotAccessFile = 30;
inline constexpr StatusCode StatusCannotWriteFile = 31;
inline constexpr StatusCode StatusCannotReadFile = 32;

// The failures above, whose names a run can end with: the documentation must explain each.
inline constexpr StatusCode ReportedFailures[] = {StatusUserExit,        StatusOutOfRange,       StatusCannotOpenFile,
                                                  StatusCannotCloseFile, StatusCannotAccessFile, StatusCannotWriteFile,
                                                  StatusCannotReadFile};

inline constexpr int StatusCodeCount = 33;

enum StatusLanguage { English = 0, Italian = 1 };

// statusNames[language][code], for codes 0 to 32.
extern const char* const statusNames[2][StatusCodeCount];
