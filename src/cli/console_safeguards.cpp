#include "cli/console_safeguards.h"

#include <cstdio>

#include "cli/ascii_case.h"
#include "cli/messages.h"
#include "platform/platform.h"
#include "split/split_engine.h"

bool confirmSplit() {
    printf("\nAre you sure you want to split file? (Y/N)");
    printf("\n");
    // The question must be seen before the wait for its answer, also when standard output is
    // held in a buffer or goes to a file.
    fflush(stdout);
    showOnConsole("\nAre you sure you want to split file? (Y/N)\n");
    for (;;) {
        int code = readConsoleKey();
        if (code == NoConsoleKey) {
            // Asking again would spin for ever: there is nobody to answer.
            printError("No console to confirm the split; use /F to split without confirmation.");
            return false;
        }
        if (code == 0) {
            readConsoleKey();  // the second code of an extended key
            continue;
        }
        int upper = upperAscii(code);
        if (upper == 'Y' || upper == 'N') {
            printf("%c\n", upper);
            return upper == 'Y';
        }
    }
}

bool onConsoleEvent(unsigned long event) {
    requestCancel(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT);
    return true;
}

void drainKeyboard() {
    while (consoleKeyWaiting())
        if (readConsoleKey() == 0) readConsoleKey();
}

bool runPreSplitStage(const SplitOptions& options) {
    if (options.force == 0 && !confirmSplit()) {
        printf("\nExecution not confirmed.\n");
        return false;
    }
    if (!setConsoleEventHandler(onConsoleEvent, true)) {
        printError("Error initing console.");
        return false;
    }
    return true;
}

void runPostSplitStage() {
    setConsoleEventHandler(onConsoleEvent, false);
    drainKeyboard();
}
