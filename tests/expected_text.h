// Builders for the exact text the program prints, shared by the tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The percentage lines, each overwriting the one before.
inline std::string progress(const std::vector<int>& percents) {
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
inline std::string reportOutput(const std::vector<int>& percents, const std::string& report) {
    std::string text = "\n";
    text += progress(percents);
    text += "\n\n";
    text += report;
    text += "\n";
    return text;
}

inline std::string splitOutput(const std::vector<int>& percents) { return reportOutput(percents, "Done."); }
