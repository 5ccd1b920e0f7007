// The command line on Win32. The C runtime's wide entry (wmain) hands the arguments over as
// the user typed them, in UTF-16, split and unquoted by the runtime's usual rules; each is
// converted here to the program's ANSI code page, the one in which the system's ...A calls
// read a name. The conversion never takes a letter for a look-alike (the system's "best fit"
// would make "Łódź.txt" the other file "Lódz.txt", and the fullwidth "／F" the switch /F): an
// argument is exact only when the code page spells every character of it.
#pragma once

#include <string>
#include <vector>

struct AnsiArgument {
    // The bytes in the code page; where a character could not be kept, the code page's
    // default character ("?"; U+FFFD in UTF-8), so that a message can show the argument.
    std::string text;
    bool exact;
};

// Converts one argument to the code page: without best fit (WC_NO_BEST_FIT_CHARS and the
// used-default flag), or for UTF-8, which takes no best-fit flags, refusing an unpaired
// surrogate (WC_ERR_INVALID_CHARS).
AnsiArgument toAnsiCodePage(const wchar_t* argument, unsigned codePage);

// The whole argument vector in the program's ANSI code page (GetACP: the system's, or UTF-8
// where the manifest's setting is honoured, Windows 10 version 1903 and later).
class AnsiArguments {
public:
    AnsiArguments(int argc, const wchar_t* const* argv);
    int count() const { return static_cast<int>(pointers_.size()) - 1; }
    const char* const* vector() const { return pointers_.data(); }
    // The index of the first argument after the program's name that is not exact; 0 when
    // every one is. The program's own name is converted but not examined: a kavren.exe in a
    // folder that the code page cannot spell still runs.
    int firstInexact() const { return firstInexact_; }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
    int firstInexact_ = 0;
};
