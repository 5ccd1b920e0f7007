// The console keyboard's timing, which whatever types at it (a person over a slow link, a test)
// has to keep to, and what the prompt hands on to the split.
#pragma once

#include <signal.h>

// How long the bytes of an escape sequence may lag behind the byte before them; a lone Esc key
// press is followed by nothing for longer.
inline constexpr int EscapeWaitMs = 100;

// SIGINT or SIGQUIT when the terminal's interrupt or quit key was typed after the answer, so
// during the split rather than at the prompt: the split takes it as that signal once its handler
// is registered. Of the two, the first typed that wanted holds: one that the split does not take
// (found ignored) hides no other. 0 when none was; what was typed is given once.
int takeSignalTypedAtThePrompt(const sigset_t& wanted);
