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

// The confirmation question, as standard output gets it.
inline const std::string Question = "\nAre you sure you want to split file? (Y/N)\n";

// A part's name: the base, "_" and the number, zero-padded to width digits.
inline std::string partName(const std::string& base, int number, int width) {
    std::string digits = std::to_string(number);
    if (digits.size() < static_cast<size_t>(width)) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return base + "_" + digits;
}

// The names of the parts numbered first to last.
inline std::vector<std::string> numbered(const std::string& base, int first, int last, int width) {
    std::vector<std::string> names;
    for (int number = first; number <= last; ++number) names.push_back(partName(base, number, width));
    return names;
}
