// The signals of the key window, and the table of what every signal does at every stage of a
// run, live in signals.cpp; the split's own are in split_signals.h.
#pragma once

#include <signal.h>
#include <termios.h>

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
