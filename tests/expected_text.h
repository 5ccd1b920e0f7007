// Builders for the exact text the program prints, shared by the tests.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

// The percentage lines, each overwriting the one before.
inline std::string progress(std::initializer_list<int> percents) {
    std::string text;
    for (int percent : percents) {
        char line[32];
        snprintf(line, sizeof line, "\rSplitting... %3d%%   ", percent);
        text += line;
    }
    return text;
}

// What a run that splits prints, from the line feed before the split to the final line.
// (Appended piece by piece: GCC 12 warns wrongly about "literal" + string here.)
inline std::string reportOutput(std::initializer_list<int> percents, const std::string& report) {
    std::string text = "\n";
    text += progress(percents);
    text += "\n\n";
    text += report;
    text += "\n";
    return text;
}

inline std::string splitOutput(std::initializer_list<int> percents) { return reportOutput(percents, "Done."); }
