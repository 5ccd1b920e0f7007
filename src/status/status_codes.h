// The status codes that operations report, and their display names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A code, 0 to 32, 0 for success. An enumeration without names of its own, so that a plain
// number is no code: a code is one of the named constants below, or read from a table by
// number (the report line, the tests).
enum StatusCode : int32_t {};

// One code: its number and its English and Italian names.
struct StatusRow {
    int32_t code;
    const char* english;
    const char* italian;
};

// Every code, one a line in the order of the codes.
// clang-format off
inline constexpr StatusRow StatusRows[] = {
    {0, "OK", "OK"},
    {1, "USER CANCEL", "interruzione utente"},
    {2, "USER EXIT", "chiusura utente"},
    {3, "GENERIC ERROR", "errore generico"},
    {4, "BAD FORMAT", "formato non valido"},
    {5, "TIMEOUT", "errore di timeout"},
    {6, "OUT OF RANGE", "valore eccessivo"},
    {7, "NOT IN CRADLE", "non nell'alloggiamento"},
    {8, "ITEM NOT FOUND", "elemento non trovato"},
    {9, "OUT OF MEMORY", "memoria esaurita"},
    {10, "CANNOT OPEN DEVICE", "errore apertura dispositivo"},
    {11, "DEVICE ERROR", "errore di dispositivo"},
    {12, "CANNOT REQUEST BUS", "errore richiesta bus"},
    {13, "CANNOT RELEASE BUS", "errore rilascio bus"},
    {14, "CANNOT INIT LINE", "errore inizializzazione linea"},
    {15, "CANNOT OPEN LINE", "errore apertura linea"},
    {16, "CANNOT SET PROTOCOL", "errore impostazione protocollo"},
    {17, "CANNOT START PROTOCOL", "errore avvio protocollo"},
    {18, "CANNOT CLOSE PROTOCOL", "errore chiusura protocollo"},
    {19, "CANNOT CLOSE LINE", "errore chiusura linea"},
    {20, "CANNOT READ", "errore di lettura"},
    {21, "CANNOT WRITE", "errore di scrittura"},
    {22, "RECEIVE QUEUE FULL", "coda di ricezione piena"},
    {23, "BAD TRANSMISSION", "trasmissione non valida"},
    {24, "FILE NOT FOUND", "file non trovato"},
    {25, "DIRECTORY NOT FOUND", "directory non trovata"},
    {26, "CANNOT CREATE DIRECTORY", "errore creazione directory"},
    {27, "CANNOT ACCESS DIRECTORY", "errore accesso directory"},
    {28, "CANNOT OPEN FILE", "errore apertura file"},
    {29, "CANNOT CLOSE FILE", "errore chiusura file"},
    {30, "CANNOT ACCESS FILE", "errore accesso file"},
    {31, "CANNOT WRITE FILE", "errore scrittura file"},
    {32, "CANNOT READ FILE", "errore lettura file"},
};
// clang-format on

inline constexpr int StatusCodeCount = static_cast<int>(sizeof StatusRows / sizeof StatusRows[0]);

// The longest name, in characters, that a report line has room for.
inline constexpr size_t StatusNameMax = 63;

constexpr bool hasStatusName(const char* name) {
    return name != nullptr && !std::string_view(name).empty() && std::string_view(name).size() <= StatusNameMax;
}

// Each row stands at the index of its code, so that a line put in the wrong place, left out or
// written twice does not compile; and each has both names, short enough for a report.
constexpr bool statusRowsInOrder() {
    for (int i = 0; i < StatusCodeCount; ++i)
        if (StatusRows[i].code != i || !hasStatusName(StatusRows[i].english) || !hasStatusName(StatusRows[i].italian))
            return false;
    return true;
}

static_assert(statusRowsInOrder(), "a row of StatusRows is not at the index of its code, or lacks a name");

// The codes a run can end with, by their English names: success, and each failure that the
// split records. These are the only codes with a named constant (raisedStatus), and nothing else
// names a code, so a code is on this list exactly when the program can return it; the manual
// page and both help files explain each failure here and name no other code
// (tests/check_status_docs.sh, which also finds each constant used outside this file).
inline constexpr const char* RaisedStatusNames[] = {
    "OK",
    "USER EXIT",
    "OUT OF RANGE",
    "CANNOT OPEN FILE",
    "CANNOT CLOSE FILE",
    "CANNOT ACCESS FILE",
    "CANNOT WRITE FILE",
    "CANNOT READ FILE",
};

// Not constexpr: reached only when raisedStatus finds no code, it stops the compilation.
void noRaisedStatusHasThisName();

// The code with that English name, found at compile time among the codes a run can end with:
// a name that is not on RaisedStatusNames, or has no row, does not compile.
consteval StatusCode raisedStatus(const char* english) {
    for (const char* raised : RaisedStatusNames)
        if (std::string_view(raised) == english)
            for (const StatusRow& row : StatusRows)
                if (std::string_view(row.english) == english) return static_cast<StatusCode>(row.code);
    noRaisedStatusHasThisName();
    return StatusCode{};
}

// The codes the program raises, each named after its English name: Status and the name's words.
inline constexpr StatusCode StatusOk = raisedStatus("OK");
inline constexpr StatusCode StatusUserExit = raisedStatus("USER EXIT");
inline constexpr StatusCode StatusOutOfRange = raisedStatus("OUT OF RANGE");
inline constexpr StatusCode StatusCannotOpenFile = raisedStatus("CANNOT OPEN FILE");
inline constexpr StatusCode StatusCannotCloseFile = raisedStatus("CANNOT CLOSE FILE");
inline constexpr StatusCode StatusCannotAccessFile = raisedStatus("CANNOT ACCESS FILE");
inline constexpr StatusCode StatusCannotWriteFile = raisedStatus("CANNOT WRITE FILE");
inline constexpr StatusCode StatusCannotReadFile = raisedStatus("CANNOT READ FILE");

enum StatusLanguage { English = 0, Italian = 1 };

// The names by language and code, taken from the rows.
struct StatusNameColumns {
    const char* names[2][StatusCodeCount];
};

constexpr StatusNameColumns statusNameColumnsOfRows() {
    StatusNameColumns columns{};
    for (int code = 0; code < StatusCodeCount; ++code) {
        columns.names[English][code] = StatusRows[code].english;
        columns.names[Italian][code] = StatusRows[code].italian;
    }
    return columns;
}

inline constexpr StatusNameColumns StatusNameColumnsOfRows = statusNameColumnsOfRows();

// statusNames[language][code], English first.
inline constexpr const char* const (&statusNames)[2][StatusCodeCount] = StatusNameColumnsOfRows.names;
