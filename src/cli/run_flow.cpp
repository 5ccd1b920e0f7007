#include "cli/run_flow.h"

#include <cstdio>
#include <cstring>

#include "cli/ascii_case.h"
#include "cli/command_line.h"
#include "cli/console_safeguards.h"
#include "cli/messages.h"
#include "platform/platform.h"
#include "platform/print_text.h"
#include "split/split_engine.h"
#include "status/last_status.h"

namespace {

// The report of a failed split: the status name in upper case, ": " and the message, which
// quotes names from outside. It goes out as one piece: on a console that takes no output,
// after a stop, every write waits for the output timer.
void printReport(StatusCode code) {
    char message[LastMessageMax + 1];
    getLastStatus(message);
    const char* name = code >= 0 && code < StatusCodeCount ? statusNames[English][code] : "";
    char head[2 + StatusNameMax + 2 + 1];
    size_t length = 0;
    head[length++] = '\n';
    head[length++] = '\n';
    for (size_t i = 0; name[i] != '\0' && i < StatusNameMax; ++i)
        head[length++] = static_cast<char>(upperAscii(name[i]));
    memcpy(head + length, ": ", 3);
    printOutsideText(head, message, "\n");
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
        return printedInFull() ? 0 : -1;
    case ShowVersion:
        printVersion();
        return printedInFull() ? 0 : -1;
    case Rejected:
        return -1;
    case Ready:
        break;
    }
    if (!runPreSplitStage(options)) return -1;

    printText("\n");
    StatusCode code = splitFile(options.sourcePath, options.destinationPath, options.maxPartSize, options.partCount);
    runPostSplitStage();

    if (code == StatusOk) {
        printText("\n\nDone.\n");
        return 0;
    }
    printReport(code);
    return -1;
}
