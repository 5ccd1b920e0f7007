// What the prompt's key window hands on to the split.
#pragma once

#include <signal.h>

// SIGINT or SIGQUIT when the terminal's interrupt or quit key was typed after the answer, so
// during the split rather than at the prompt: the split takes it as that signal once its handler
// is registered. Of the two, the first typed that wanted holds: one that the split does not take
// (found ignored) hides no other. 0 when none was; what was typed is given once.
int takeSignalTypedAfterTheAnswer(const sigset_t& wanted);
