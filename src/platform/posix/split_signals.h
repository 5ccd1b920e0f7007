// The signals of a whole run and of the split: what start-up ignores, and the thread that takes
// the console events' signals while the split runs (setConsoleEventHandler in platform.h).
#pragma once

#include "platform/posix/stop_grace.h"

// At start-up: SIGPIPE and SIGXFSZ are ignored, so that a closed output pipe or a file-size
// limit shows up as a failed write instead of ending the program.
void ignoreWriteSignals();

// True once a console event's signal has asked the split to stop: a call that waits (the open
// of a source under a lease) gives up then, and a file read or write interrupted after that is
// not made again; the run ends as a cancellation.
bool stopRequested();
