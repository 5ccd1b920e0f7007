#include "cli/run_flow.h"

#include <cstdio>

#include "cli/ascii_case.h"
#include "cli/command_line.h"
#include "cli/console_safeguards.h"
#include "cli/messages.h"
#include "platform/platform.h"
#include "split/split_engine.h"
#include "status/last_status.h"

namespace {

// The report of a failed split: the status name in upper case, ": " and the message.
void printReport(StatusCode code) {
    char message[LastMessageMax + 1];
    getLastStatus(message);
    const char* name = code >= 0 && code < StatusCodeCount ? statusNames[English][code] : "";
    char line[64 + LastMessageMax + 1];
    size_t length = 0;
    for (; name[length] != '\0' && length < 63; ++length) {
        line[length] = static_cast<char>(upperAscii(name[length]));
    }
    snprintf(line + length, sizeof line - length, ": %s", message);
    fputs("\n\n", stdout);
    printText(line);
    fputs("\n", stdout);
}

}  // namespace

int runKavren(int argc, const char* const* argv) {
    SplitOptions options = {};
    switch (parseCommandLine(&options, argc, argv)) {
    case ShowUsage:
        printUsage();
        return -1;
    case ShowHelp:
        printUsage();
        return 0;
    case ShowVersion:
        printVersion();
        return 0;
    case Rejected:
        return -1;
    case Ready:
        break;
    }
    if (!runPreSplitStage(options)) return -1;

    printf("\n");
    StatusCode code = splitFile(options.sourcePath, options.destinationPath, options.maxPartSize, options.partCount);
    runPostSplitStage();

    if (code == StatusOk) {
        printf("\n\nDone.\n");
        return 0;
    }
    printReport(code);
    return -1;
}
