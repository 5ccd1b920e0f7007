// The system's own description of the last failed platform call, added to messages.
#pragma once

#include <cstddef>

inline constexpr size_t SystemTextMax = 1024;

// Fills buffer (size bytes) with the description, its trailing line breaks and blanks
// removed. False when the system has none or it does not fit.
bool getSystemErrorText(char* buffer, size_t size);

// Appends " (description)." to the message held in a buffer of capacity bytes, or "." when
// there is no description; the result always fits. Returns whether a description was added.
bool appendSystemErrorText(char* message, size_t capacity);
