// Every signal the program handles, and what it does with each at every stage of a run, live
// in signals.cpp; the rest of the backend asks for a stage through these calls.
#pragma once

#include <signal.h>
#include <termios.h>

#include "platform/posix/stop_grace.h"

// At start-up: SIGPIPE and SIGXFSZ are ignored, so that a closed output pipe or a file-size
// limit shows up as a failed write instead of ending the program.
void ignoreWriteSignals();

// True once a console event's signal has asked the split to stop: a call that waits (the open
// of a source under a lease) gives up then, and a file read or write interrupted after that is
// not made again; the run ends as a cancellation.
bool stopRequested();

// The key window, from the moment the terminal fd is made raw until it is put back. Every
// signal found at its default is only recorded by its handler; the key read acts on it in
// ordinary code (actOnRecordedSignals in console_keys.cpp). cooked are the settings that a fault
// of the program's own puts back before it ends.
void guardKeyWindow(int fd, const struct termios& cooked);
// Puts back what the window found, and sends again, blocked, every signal recorded but not yet
// acted on: they take effect when the caller unblocks them.
void unguardKeyWindow();
// The signals the window records; the key read blocks them except while it waits for a byte.
const sigset_t& keyWindowSignals();
// A signal recorded and not yet acted on, which it forgets; 0 when there is none.
int takeRecordedSignal();
// Takes the default action of a recorded signal, blocked by the caller: the program ends,
// stops (and returns here once continued), or goes on. The signal is recorded again afterwards.
void takeDefaultAction(int signal);
