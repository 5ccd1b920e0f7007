// The safeguards around a split: the confirmation, the console event handler that turns
// Ctrl+C and the like into cancel requests, and the discarding of keys typed meanwhile.
#pragma once

#include "cli/command_line.h"

// Asks whether to split and waits for y or n; true for yes. Without a console to ask, says
// so and answers no.
bool confirmSplit();

// Turns a console event into a cancel request for the split; always answers handled.
bool onConsoleEvent(unsigned long event);

// Throws away what was typed and not read yet: the console's pending input at once, then each
// key press that the drain's window still finds waiting. On POSIX the first is all of it (the
// unfinished line of a cooked terminal included) and the window reads nothing; on Win32 the
// window reads the keys that a console brings in late (Wine's, from its terminal).
void drainKeyboard();

// Before the split: the confirmation unless forced, then the event handler. False when the
// run must end (with exit status -1); the message has been printed.
bool runPreSplitStage(const SplitOptions& options);

// After the split: removes the handler and drains the keyboard.
void runPostSplitStage();
