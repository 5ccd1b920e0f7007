// Every signal the program handles, and what it does with each at every stage of a run, live
// in signals.cpp; the rest of the backend asks for a stage through these calls.
#pragma once

#include <termios.h>

// At start-up: SIGPIPE and SIGXFSZ are ignored, so that a closed output pipe or a file-size
// limit shows up as a failed write instead of ending the program.
void ignoreWriteSignals();

// True once a console event's signal has asked the split to stop: a call that waits (the open
// of a source under a lease) gives up then.
bool stopRequested();

// While the terminal fd is in raw mode: a signal that ends the program puts the cooked settings
// back before it takes its effect, SIGTSTP puts them back before the program stops, and when the
// program continues the raw settings are made again, since a shell puts back its own settings
// while a job is stopped. Only signals found at their default are guarded.
void guardRawTerminal(int fd, const struct termios& cooked, const struct termios& raw);
void unguardRawTerminal();
