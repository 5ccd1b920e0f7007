// Builders for the exact text the program prints, shared by the tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The percentage line, the only place the tests spell it: a carriage return, the words, and
// the figure right-aligned in three places with "%" and three blanks after it.
inline const std::string ProgressWords = "Splitting...";
inline const std::string ProgressStart = "\r" + ProgressWords + " ";

inline std::string progressLine(int percent) {
    char figure[16];
    snprintf(figure, sizeof figure, "%3d%%   ", percent);
    return ProgressStart + figure;
}

// The percentage lines, each overwriting the one before.
inline std::string progress(const std::vector<int>& percents) {
    std::string text;
    for (int percent : percents) text += progressLine(percent);
    return text;
}

// The figures of the percentage lines in text, in order.
inline std::vector<int> progressFigures(const std::string& text) {
    std::vector<int> figures;
    for (size_t at = text.find(ProgressStart); at != std::string::npos; at = text.find(ProgressStart, at + 1))
        figures.push_back(atoi(text.c_str() + at + ProgressStart.size()));
    return figures;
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
