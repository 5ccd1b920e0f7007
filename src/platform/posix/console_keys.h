// The timing of the console key read, which whatever types at it (a person over a slow link, a
// test) has to keep to.
#pragma once

// How long the bytes of an escape sequence may lag behind the byte before them; a lone Esc key
// press is followed by nothing for longer.
inline constexpr int EscapeWaitMs = 100;
