#include "platform/posix/key_decoder.h"

namespace {

// The second code that the Win32 console gives Ctrl+@ (Ctrl+2), whose byte is NUL.
constexpr int CtrlAtSecondCode = 3;
// The second code of a key whose last byte is a letter that answers the question.
constexpr int OtherSecondCode = '?';

// The bytes of one key: the byte held back from the key before, then the source's.
struct KeyBytes {
    KeyDecoder* decoder;
    const ByteSource& source;
};

int nextByte(const KeyBytes& bytes, int waitMs) {
    int held = bytes.decoder->heldByte;
    if (held != NoByteYet) {
        bytes.decoder->heldByte = NoByteYet;
        return held;
    }
    return bytes.source.next(bytes.source.context, waitMs);
}

// Keeps a byte that ended a sequence without belonging to it for the next key.
void holdBack(const KeyBytes& bytes, int byte) { bytes.decoder->heldByte = byte; }

// The byte after the last one of a sequence, within the wait for it.
int following(const KeyBytes& bytes) { return nextByte(bytes, EscapeWaitMs); }

// A CSI sequence after "Esc [" and its first byte: parameter and intermediate bytes up to the
// final one, any number of them. Returns the final byte, or the last byte taken when the
// sequence breaks off.
int readControlSequence(const KeyBytes& bytes, int byte) {
    int last = '[';
    for (;;) {
        if (byte < 0) return last;
        if (byte >= 0x40 && byte <= 0x7e) return byte;
        if (byte < 0x20 || byte > 0x3f) {
            holdBack(bytes, byte);
            return last;
        }
        last = byte;
        byte = following(bytes);
    }
}

// A mouse report of the X10 kind after "Esc [ M": three bytes, the button and the position. In
// its UTF-8 form a position beyond 95 takes two bytes.
void readMouseReport(const KeyBytes& bytes) {
    for (int i = 0; i < 3; ++i) {
        int byte = following(bytes);
        if (byte < 0) return;
        if (byte >= 0xc2 && byte <= 0xdf) {
            int next = following(bytes);
            if (next >= 0 && (next < 0x80 || next > 0xbf)) holdBack(bytes, next);
        }
    }
}

// An OSC, DCS, APC, PM or SOS string up to its terminator, BEL or ST (Esc \).
void readControlString(const KeyBytes& bytes) {
    for (;;) {
        int byte = following(bytes);
        if (byte < 0 || byte == 0x07) return;
        if (byte == 0x1b) {
            following(bytes);  // the backslash of ST, or whatever ended the string
            return;
        }
    }
}

bool answers(int code) { return code == 'y' || code == 'Y' || code == 'n' || code == 'N'; }

// After Esc and its next byte: the rest of the sequence, as the second code of one extended
// key. SS3 ("O") takes one more byte; any other byte is an Alt combination.
int readSequence(const KeyBytes& bytes, int second) {
    int code = second;
    switch (second) {
    case '[': {
        int byte = following(bytes);
        if (byte == 'M') {
            // "Esc [ M" with nothing between is a mouse report, never a key's sequence.
            readMouseReport(bytes);
            code = byte;
        } else {
            code = readControlSequence(bytes, byte);
        }
        break;
    }
    case 'O': {
        int byte = following(bytes);
        if (byte >= 0) code = byte;
        break;
    }
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
        readControlString(bytes);
        break;
    default:
        break;
    }
    return answers(code) ? OtherSecondCode : code;
}

}  // namespace

bool decodeKey(KeyDecoder* decoder, const ByteSource& source, int waitMs) {
    if (decoder->pendingCount > 0) return true;
    KeyBytes bytes = {decoder, source};
    int code = nextByte(bytes, waitMs);
    if (code < 0) return false;
    int second = -1;
    if (code == 0) {
        second = CtrlAtSecondCode;
    } else if (code == 0x1b) {
        int next = following(bytes);
        if (next >= 0) {
            code = 0;
            second = readSequence(bytes, next);
        }
    }
    decoder->pendingCodes[decoder->pendingCount++] = code;
    if (second >= 0) decoder->pendingCodes[decoder->pendingCount++] = second;
    return true;
}

int takeKeyCode(KeyDecoder* decoder) {
    int code = decoder->pendingCodes[0];
    decoder->pendingCodes[0] = decoder->pendingCodes[1];
    --decoder->pendingCount;
    return code;
}
