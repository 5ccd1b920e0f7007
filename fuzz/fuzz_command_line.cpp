// The command line: any argument vector, any answer of the existence test. A Ready outcome must
// come with a complete, valid record, and every message must be one of the program's own, in
// both grammars.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fake_platform.h"
#include "fuzz_input.h"
#include "stdout_capture.h"

namespace {

// The texts the parser passes to printError, without the "\nERROR: " and the newline around them.
// The 260 is spelled out here while acceptPath formats it from MaxPathChars, so a change of that
// limit or of any wording must be repeated here, or rejected inputs fail the check.
const char* const errorMessages[] = {
    "Source file path exceeds 260 characters.", "Destination file path exceeds 260 characters.",
    "Source file parameter missing.",           "Source file not found.",
    "Max size or files number not specified.",  "Max size and files number cannot be specified together.",
};

// The output is compared whole, not searched, so stray text next to a valid message does not
// match. A refused argument must come back byte for byte.
bool isOwnMessage(const std::string& printed, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (printed == "\nBAD PARAMETER: " + argument + "\n") return true;
    for (const char* message : errorMessages)
        if (printed == std::string("\nERROR: ") + message + "\n") return true;
    return false;
}

// What any parse must give, in either grammar.
void checkOutcome(CommandGrammar grammar, ParseOutcome outcome, const SplitOptions& options, const std::string& printed,
                  const std::vector<std::string>& arguments) {
    // strnlen stops at the field's size, so a field without a terminator yields that size and
    // fails the check below instead of being read past its end.
    size_t sourceLength = strnlen(options.sourcePath, sizeof options.sourcePath);
    size_t destinationLength = strnlen(options.destinationPath, sizeof options.destinationPath);
    require(sourceLength <= 260 && destinationLength <= 260, "a path field is not terminated");
    switch (outcome) {
    case Ready:
        require(printed.empty(), "Ready with a message");
        require(sourceLength >= 1, "Ready without a source");
        require(destinationLength >= 1, "Ready without a destination");
        // Between two truth values != is an exclusive or: size 5 with count 0 passes, while both
        // given or both 0 fail.
        require((options.maxPartSize != 0) != (options.partCount != 0), "Ready without exactly one of size and count");
        require(fakePlatform().files.count(options.sourcePath) == 1, "Ready with a source that does not exist");
        break;
    case ShowUsage:
        require(arguments.empty() && printed.empty(), "usage with arguments");
        break;
    case ShowHelp:
    case ShowVersion:
        require(grammar == PosixGrammar && printed.empty(),
                "--help or --version with a message, or in Win32's grammar");
        require(std::find(arguments.begin(), arguments.end(), outcome == ShowHelp ? "--help" : "--version") !=
                    arguments.end(),
                "--help or --version answered without the word");
        break;
    case Rejected:
        require(isOwnMessage(printed, arguments), "a message that is not the program's own: " + printed);
        break;
    default:
        invariantBroken("an outcome out of range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    uint8_t existing = input.byte();  // bit i: the i-th argument names an existing file
    std::string text = input.rest();

    // Arguments are separated by NUL bytes; at most 16 of them.
    std::vector<std::string> arguments;
    size_t start = 0;
    // The <= lets a trailing NUL yield a last empty argument: "a\0" gives "a" and "". After the
    // final piece start is one past the size, which ends the loop.
    while (start <= text.size() && arguments.size() < 16) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Even an empty text gives one empty argument above; clearing it is what lets an input of at
    // most one byte reach ShowUsage.
    if (size <= 1) arguments.clear();

    resetFakePlatform();
    // Bits repeat every eight arguments, so argument 8 shares bit 0 with argument 0.
    for (size_t i = 0; i < arguments.size(); ++i)
        if ((existing >> (i % 8) & 1) != 0) fakePlatform().addFile(arguments[i], "");

    // argv points into the strings of arguments, which must not change from here on.
    std::vector<const char*> argv{"kavren"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    for (CommandGrammar grammar : {Win32Grammar, PosixGrammar}) {
        // Zeroed for each grammar, because the parser takes an empty path field as not yet given.
        SplitOptions options{};
        StdoutCapture capture;
        ParseOutcome outcome = parseCommandLineIn(grammar, &options, static_cast<int>(argv.size()), argv.data());
        std::string printed = capture.finish();
        checkOutcome(grammar, outcome, options, printed, arguments);
    }
    return 0;
}
