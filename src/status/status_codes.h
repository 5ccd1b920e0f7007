// The status codes that operations report, and their display names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

using StatusCode = int32_t;

// One code: its number, its English and Italian names, and whether a run can end with it as a
// failure (the documentation must then explain it).
struct StatusRow {
    StatusCode code;
    const char* english;
    const char* italian;
    bool reportedFailure;
};

// Every code, one a line in the order of the codes; adding a code is adding a line here (and
// explaining it in the documentation, if a run can end with it).
// clang-format off
inline constexpr StatusRow StatusRows[] = {
    {0, "OK", "OK", false},
    {1, "USER CANCEL", "interruzione utente", false},
    {2, "USER EXIT", "chiusura utente", true},
    {3, "GENERIC ERROR", "errore generico", false},
    {4, "BAD FORMAT", "formato non valido", false},
    {5, "TIMEOUT", "errore di timeout", false},
    {6, "OUT OF RANGE", "valore eccessivo", true},
    {7, "NOT IN CRADLE", "non nell'alloggiamento", false},
    {8, "ITEM NOT FOUND", "elemento non trovato", false},
    {9, "OUT OF MEMORY", "memoria esaurita", false},
    {10, "CANNOT OPEN DEVICE", "errore apertura dispositivo", false},
    {11, "DEVICE ERROR", "errore di dispositivo", false},
    {12, "CANNOT REQUEST BUS", "errore richiesta bus", false},
    {13, "CANNOT RELEASE BUS", "errore rilascio bus", false},
    {14, "CANNOT INIT LINE", "errore inizializzazione linea", false},
    {15, "CANNOT OPEN LINE", "errore apertura linea", false},
    {16, "CANNOT SET PROTOCOL", "errore impostazione protocollo", false},
    {17, "CANNOT START PROTOCOL", "errore avvio protocollo", false},
    {18, "CANNOT CLOSE PROTOCOL", "errore chiusura protocollo", false},
    {19, "CANNOT CLOSE LINE", "errore chiusura linea", false},
    {20, "CANNOT READ", "errore di lettura", false},
    {21, "CANNOT WRITE", "errore di scrittura", false},
    {22, "RECEIVE QUEUE FULL", "coda di ricezione piena", false},
    {23, "BAD TRANSMISSION", "trasmissione non valida", false},
    {24, "FILE NOT FOUND", "file non trovato", false},
    {25, "DIRECTORY NOT FOUND", "directory non trovata", false},
    {26, "CANNOT CREATE DIRECTORY", "errore creazione directory", false},
    {27, "CANNOT ACCESS DIRECTORY", "errore accesso directory", false},
    {28, "CANNOT OPEN FILE", "errore apertura file", true},
    {29, "CANNOT CLOSE FILE", "errore chiusura file", true},
    {30, "CANNOT ACCESS FILE", "errore accesso file", true},
    {31, "CANNOT WRITE FILE", "errore scrittura file", true},
    {32, "CANNOT READ FILE", "errore lettura file", true},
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

// Not constexpr: reached only when statusCodeNamed finds no row, it stops the compilation.
void noStatusCodeHasThisName();

// The code with that English name, found at compile time.
consteval StatusCode statusCodeNamed(const char* english) {
    for (const StatusRow& row : StatusRows)
        if (std::string_view(row.english) == english) return row.code;
    noStatusCodeHasThisName();
    return -1;
}

// The codes the program raises, each named after its English name.
inline constexpr StatusCode StatusOk = statusCodeNamed("OK");
inline constexpr StatusCode StatusUserExit = statusCodeNamed("USER EXIT");
inline constexpr StatusCode StatusOutOfRange = statusCodeNamed("OUT OF RANGE");
inline constexpr StatusCode StatusCannotOpenFile = statusCodeNamed("CANNOT OPEN FILE");
inline constexpr StatusCode StatusCannotCloseFile = statusCodeNamed("CANNOT CLOSE FILE");
inline constexpr StatusCode StatusCannotAccessFile = statusCodeNamed("CANNOT ACCESS FILE");
inline constexpr StatusCode StatusCannotWriteFile = statusCodeNamed("CANNOT WRITE FILE");
inline constexpr StatusCode StatusCannotReadFile = statusCodeNamed("CANNOT READ FILE");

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
