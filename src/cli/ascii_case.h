// Letter case of ASCII letters only: the command line, the prompt and the report never follow
// the user's locale for it.
#pragma once

inline int lowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
inline int upperAscii(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
