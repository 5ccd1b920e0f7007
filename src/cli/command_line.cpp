#include "cli/command_line.h"

#include <cstdio>
#include <cstring>

#include "cli/ascii_case.h"
#include "cli/messages.h"
#include "cli/size_presets.h"
#include "platform/platform.h"

namespace {

// The build chooses it with the backend.
constexpr CommandGrammar HostGrammar = SlashMayStartPath ? PosixGrammar : Win32Grammar;

bool equalsIgnoringCase(const char* text, const char* name) {
    for (; *text != '\0' && *name != '\0'; ++text, ++name)
        if (lowerAscii(*text) != lowerAscii(*name)) return false;
    return *text == *name;
}

// The six white-space characters of ASCII that a number may start with; not isspace, which
// follows the locale.
bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value after "/N"; 0 when it is no valid count.
uint32_t countValue(const char* text) {
    uint32_t value = 0;
    return convertDecimal(text, &value) ? value : 0;
}

// The value after "/S": a preset's name or a count of bytes; 0 when it is neither.
uint32_t sizeValue(const char* text) {
    for (const SizePreset& preset : SizePresets)
        if (equalsIgnoringCase(text, preset.name)) return preset.bytes;
    return countValue(text);
}

// Whether a switch's letter and what follows it make a switch the grammar knows.
// A lone "/" or "-" has the terminator as its letter, which no case takes.
bool applySwitch(SplitOptions* options, const char* argument, bool slashMayStartPath) {
    const char* text = argument + 2;
    switch (lowerAscii(argument[1])) {
    case 's':
        options->maxPartSize = sizeValue(text);
        return options->maxPartSize != 0;
    case 'n':
        options->partCount = countValue(text);
        return options->partCount != 0;
    case 'f':
        // On POSIX "/fastdisk" is a folder below the root, never a silent /F; "-Fxyz" stays /F.
        if (slashMayStartPath && argument[0] == '/' && argument[2] != '\0') return false;
        options->force = 1;
        return true;
    default:
        return false;
    }
}

// Each accept function stores one argument, or prints why it is refused and returns false.

bool acceptSwitch(SplitOptions* options, const char* argument, bool slashMayStartPath) {
    if (applySwitch(options, argument, slashMayStartPath)) return true;
    printBadParameter(argument);
    return false;
}

bool acceptPath(SplitOptions* options, const char* argument) {
    bool isSource = options->sourcePath[0] == '\0';
    if (!isSource && options->destinationPath[0] != '\0') {
        printBadParameter(argument);
        return false;
    }
    if (strlen(argument) > MaxPathChars) {
        char message[128];
        snprintf(
            message, sizeof message,
            isSource ? "Source file path exceeds %ld characters." : "Destination file path exceeds %ld characters.",
            static_cast<long>(MaxPathChars));
        printError(message);
        return false;
    }
    strcpy(isSource ? options->sourcePath : options->destinationPath, argument);
    return true;
}

// On POSIX an absolute path such as /data/disk.img holds a second "/", which no switch does.
bool looksLikeSwitch(const char* argument, bool switchesEnded, bool slashMayStartPath) {
    if (argument[0] == '-') return !switchesEnded;
    if (argument[0] != '/') return false;
    if (slashMayStartPath && (switchesEnded || strchr(argument + 1, '/') != nullptr)) return false;
    return true;
}

}  // namespace

bool convertDecimal(const char* text, uint32_t* value) {
    while (isNumberSpace(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    uint64_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        if (number > UINT32_MAX) return false;
    }
    if (negative && number != 0) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

ParseOutcome parseCommandLine(SplitOptions* options, int argc, const char* const* argv) {
    return parseCommandLineIn(HostGrammar, options, argc, argv);
}

ParseOutcome parseCommandLineIn(CommandGrammar grammar, SplitOptions* options, int argc, const char* const* argv) {
    if (argc < 2) return ShowUsage;

    const bool slashMayStartPath = grammar == PosixGrammar;

    const int inexactArgument = firstInexactArgument();
    bool switchesEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Neither a path nor a switch: what it would be is not what was typed.
        if (i == inexactArgument) {
            printBadParameter(argument);
            return Rejected;
        }
        if (slashMayStartPath && !switchesEnded && strcmp(argument, "--") == 0) {
            switchesEnded = true;
            continue;
        }
        // The two words every POSIX program answers, taken whole like "--".
        if (slashMayStartPath && !switchesEnded && strcmp(argument, "--help") == 0) return ShowHelp;
        if (slashMayStartPath && !switchesEnded && strcmp(argument, "--version") == 0) return ShowVersion;
        bool accepted = looksLikeSwitch(argument, switchesEnded, slashMayStartPath)
                            ? acceptSwitch(options, argument, slashMayStartPath)
                            : acceptPath(options, argument);
        if (!accepted) return Rejected;
    }

    if (options->sourcePath[0] == '\0') {
        printError("Source file parameter missing.");
        return Rejected;
    }
    if (options->destinationPath[0] == '\0') strcpy(options->destinationPath, options->sourcePath);
    if (!pathExists(options->sourcePath)) {
        printError("Source file not found.");
        return Rejected;
    }
    if (options->maxPartSize == 0 && options->partCount == 0) {
        printError("Max size or files number not specified.");
        return Rejected;
    }
    if (options->maxPartSize != 0 && options->partCount != 0) {
        printError("Max size and files number cannot be specified together.");
        return Rejected;
    }
    return Ready;
}
