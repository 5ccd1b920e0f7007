#include "cli/console_safeguards.h"

#include <cstdio>

#include "cli/ascii_case.h"
#include "cli/messages.h"
#include "platform/platform.h"
#include "platform/print_text.h"
#include "split/cancel_flags.h"

namespace {

// Waits for y or n in the key window; 'Y', 'N', or NoConsoleKey when nobody can answer.
int readAnswer() {
    for (;;) {
        int code = readConsoleKey();
        if (code == NoConsoleKey) return code;
        if (code == 0) {
            readConsoleKey();  // the second code of an extended key
            continue;
        }
        int upper = upperAscii(code);
        if (upper == 'Y' || upper == 'N') return upper;
    }
}

}  // namespace

bool confirmSplit() {
    static const char question[] = "\nAre you sure you want to split file? (Y/N)\n";
    // A key typed before the question was shown (type-ahead while the shell was busy) never
    // answers it; one typed once it shows always counts.
    discardConsoleInput();
    fputs(question, stdout);
    // The question must be seen before the wait for its answer, also when standard output is
    // held in a buffer or goes to a file.
    fflush(stdout);
    showOnConsole(question);
    // Nothing is written while the console is raw: the echo of the answer comes after it.
    beginPromptKeys();
    int answer = readAnswer();
    endConsoleKeys();
    if (answer == NoConsoleKey) {
        // Asking again would spin for ever: there is nobody to answer.
        printError("No console to confirm the split; use /F to split without confirmation.");
        return false;
    }
    printText("%c\n", answer);
    return answer == 'Y';
}

bool onConsoleEvent(unsigned long event) {
    requestCancel(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT);
    return true;
}

void drainKeyboard() {
    // Thrown away at once where the console can (a POSIX terminal's pending input, which its
    // key window then leaves empty), so that the drain ends even while keys keep coming.
    discardConsoleInput();
    beginDrainKeys();
    while (consoleKeyWaiting())
        if (readConsoleKey() == 0) readConsoleKey();
    endConsoleKeys();
}

bool runPreSplitStage(const SplitOptions& options) {
    if (options.force == 0 && !confirmSplit()) {
        printText("\nExecution not confirmed.\n");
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
