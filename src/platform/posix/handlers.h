// How the backend installs a signal handler, the same way wherever it does.
#pragma once

#include <signal.h>

// The handler gets the signal's details; nothing else is blocked while it runs, and no
// SA_RESTART: a wait in a write or a key read returns, so that what the signal means is seen at
// once. File reads and writes continue after EINTR themselves until a stop is requested.
bool installHandler(int signal, void (*handler)(int, siginfo_t*, void*));
