// The key decoder: the bytes a terminal sends, turned into the key codes of the Win32 console
// (one code, or 0 and a second code for an extended key). It reads from a byte source and knows
// nothing of where the bytes come from.
#pragma once

// How long the bytes of an escape sequence may lag behind the byte before them; a lone Esc key
// press is followed by nothing for longer. Whatever types at the terminal (a person over a slow
// link, a test) has to keep to it.
inline constexpr int EscapeWaitMs = 100;

// What a byte source gives when it has no byte (0 to 255) to give.
inline constexpr int EndOfInput = -1;  // the input has ended
inline constexpr int NoByteYet = -2;   // no byte came within the wait

// next(context, waitMs): the next byte, waiting for it at most waitMs (-1: for as long as it
// takes, 0: not at all), or EndOfInput or NoByteYet.
struct ByteSource {
    int (*next)(void* context, int waitMs);
    void* context;
};

struct KeyDecoder {
    // Codes of a key already decoded and not handed out yet: the second code of an extended
    // key, or a whole key that the key test had to read to see that it was there.
    int pendingCodes[2];
    int pendingCount = 0;
    // A byte that ended a sequence without belonging to it: the first of the next key.
    int heldByte = NoByteYet;
};

// Makes a code pending: when none is, decodes one key press, whose first byte may take waitMs
// and each further byte of a sequence EscapeWaitMs after the one before. False when no key came
// within waitMs or the input ended first.
bool decodeKey(KeyDecoder* decoder, const ByteSource& source, int waitMs);
// The first pending code, which the decoder forgets; there must be one.
int takeKeyCode(KeyDecoder* decoder);
