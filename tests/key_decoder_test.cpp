// The POSIX key decoder on scripted input: what a terminal sends, byte by byte and with the
// pauses between, and the key codes the prompt and the drain get from it.
#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Bytes that arrive back to back, pauseMs after the byte before them.
struct Stretch {
    int pauseMs;
    std::string bytes;
};

// The input on a clock of its own, which moves only as far as the decoder waits: a byte comes
// within a wait when it arrives no later than the wait's end. After the last byte nothing comes
// within any wait, and a read that would wait for as long as it takes finds the input ended.
struct Script {
    std::string bytes;
    std::vector<long> arrivals;  // of each byte, in ms
    size_t at = 0;
    long now = 0;
};

Script scriptOf(const std::vector<Stretch>& input) {
    Script script;
    long time = 0;
    for (const Stretch& stretch : input) {
        time += stretch.pauseMs;
        for (char byte : stretch.bytes) {
            script.bytes += byte;
            script.arrivals.push_back(time);
        }
    }
    return script;
}

int scriptedByte(void* context, int waitMs) {
    Script& script = *static_cast<Script*>(context);
    if (script.at == script.bytes.size()) return waitMs < 0 ? EndOfInput : NoByteYet;
    long arrival = script.arrivals[script.at];
    if (waitMs >= 0 && arrival > script.now + waitMs) {
        script.now += waitMs;
        return NoByteYet;
    }
    if (arrival > script.now) script.now = arrival;
    return static_cast<unsigned char>(script.bytes[script.at++]);
}

// Every code of every key the key read gets, up to the end of the input.
std::vector<int> keyCodes(const std::vector<Stretch>& input) {
    Script script = scriptOf(input);
    ByteSource source = {scriptedByte, &script};
    KeyDecoder decoder;
    std::vector<int> codes;
    while (decodeKey(&decoder, source, -1)) codes.push_back(takeKeyCode(&decoder));
    return codes;
}

// Each byte of text gapMs after the one before.
std::vector<Stretch> typedSlowly(const std::string& text, int gapMs) {
    std::vector<Stretch> input;
    for (char byte : text) input.push_back({input.empty() ? 0 : gapMs, std::string(1, byte)});
    return input;
}

// Just within the wait for the next byte of a sequence, and just beyond it.
constexpr int InTime = EscapeWaitMs - 1;
constexpr int TooLate = EscapeWaitMs + 1;

struct Row {
    const char* what;
    std::vector<Stretch> input;
    std::vector<int> codes;
};

// Each extended key is 0 and a second code; where that would be y, Y, n or N it is '?', so that
// no sequence passes for an answer. The answer typed after a sequence, in the same write, is
// the key after it.
const Row rows[] = {
    // What a terminal sends that no key press made: its strings and reports.
    {"an OSC string ending in BEL", {{0, "\x1b]0;titley\x07n"}}, {0, ']', 'n'}},
    {"an OSC string ending in ST", {{0, "\x1b]2;Yes\x1b\\n"}}, {0, ']', 'n'}},
    {"a DCS string", {{0, "\x1bP1$r0;y\x1b\\n"}}, {0, 'P', 'n'}},
    {"an APC string", {{0, "\x1b_Gi=1;y\x1b\\n"}}, {0, '_', 'n'}},
    {"a PM string", {{0, "\x1b^y\x07n"}}, {0, '^', 'n'}},
    {"an SOS string", {{0, "\x1bXn\x1b\\y"}}, {0, 'X', 'y'}},
    {"a CSI of 25 parameter digits", {{0, "\x1b[" + std::string(25, '1') + "Yn"}}, {0, '?', 'n'}},
    {"a mode report, with an intermediate byte", {{0, "\x1b[?2004;2$yn"}}, {0, '?', 'n'}},
    {"a status report", {{0, "\x1b[0ny"}}, {0, '?', 'y'}},
    {"an X10 mouse report at column 57", {{0, "\x1b[M Y!n"}}, {0, 'M', 'n'}},
    {"an X10 mouse report in UTF-8 at row 57", {{0, "\x1b[M \xc2\x84Yn"}}, {0, 'M', 'n'}},
    {"an X10 mouse report in UTF-8 at column 2015, the last it can say", {{0, "\x1b[M \xdf\xbf!n"}}, {0, 'M', 'n'}},
    {"a UTF-8 mouse report whose last lead byte has no second", {{0, "\x1b[M !\xc2y"}}, {0, 'M', 'y'}},
    {"two SGR mouse reports", {{0, "\x1b[<0;89;78M\x1b[<0;89;78my"}}, {0, 'M', 0, 'm', 'y'}},
    // Keys.
    {"Delete and y at once", {{0, "\x1b[3~y"}}, {0, '~', 'y'}},
    {"F5", {{0, "\x1b[15~n"}}, {0, '~', 'n'}},
    {"Ctrl+Right", {{0, "\x1b[1;5Cy"}}, {0, 'C', 'y'}},
    {"F1 and keypad Enter in SS3", {{0, "\x1bOP\x1bOMy"}}, {0, 'P', 0, 'M', 'y'}},
    {"keypad 9 and point in SS3", {{0, "\x1bOy\x1bOnn"}}, {0, '?', 0, '?', 'n'}},
    {"Alt+y, Alt+Y, Alt+n, Alt+N", {{0, "\x1by\x1bY\x1bn\x1bNy"}}, {0, '?', 0, '?', 0, '?', 0, '?', 'y'}},
    {"Alt+a",
     {{0,
       "\x1b"
       "ay"}},
     {0, 'a', 'y'}},
    {"Ctrl+@ is 0 and 3", {{0, "\0\0y"s}}, {0, 3, 0, 3, 'y'}},
    {"bytes of no sequence are a code each", {{0, "a\x03\r\x16y"}}, {'a', 3, '\r', 0x16, 'y'}},
    // A byte that ends a CSI without belonging to it is the first of the next key.
    {"Esc [ 1 Esc y", {{0, "\x1b[1\x1by"}}, {0, '1', 0, '?'}},
    {"Esc [ Esc [ A", {{0, "\x1b[\x1b[Ay"}}, {0, '[', 0, 'A', 'y'}},
    {"a CSI broken by Enter", {{0, "\x1b[1\ry"}}, {0, '1', '\r', 'y'}},
    // Each further byte of a sequence comes within the wait after the one before, however many
    // there are, or the sequence ends there and the byte is the next key.
    {"Ctrl+Right over a slow link", typedSlowly("\x1b[1;5Cy", InTime), {0, 'C', 'y'}},
    {"an OSC string over a slow link", typedSlowly("\x1b]0;Yes\x07y", InTime), {0, ']', 'y'}},
    {"a mouse report over a slow link", typedSlowly("\x1b[M \xc2\x84Yn", InTime), {0, 'M', 'n'}},
    {"a lone Esc", {{0, "\x1b"}, {TooLate, "[A"}}, {0x1b, '[', 'A'}},
    {"Alt+] and y after the wait", {{0, "\x1b]"}, {3 * EscapeWaitMs, "y"}}, {0, ']', 'y'}},
    {"an OSC string broken off", {{0, "\x1b]0;ti"}, {TooLate, "y"}}, {0, ']', 'y'}},
    {"a CSI broken off", {{0, "\x1b[1"}, {TooLate, "y"}}, {0, '1', 'y'}},
    {"Alt+O, an SS3 broken off", {{0, "\x1bO"}, {TooLate, "y"}}, {0, 'O', 'y'}},
    {"a mouse report broken off", {{0, "\x1b[M "}, {TooLate, "y"}}, {0, 'M', 'y'}},
    {"a UTF-8 position broken off", {{0, "\x1b[M !\xc2"}, {TooLate, "y"}}, {0, 'M', 'y'}},
};

TEST(KeyDecoder, TerminalStringsReportsAndKeysAreOneKeyEach) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(keyCodes(row.input), row.codes);
    }
}

// The key test waits for no key, but once a key has begun, for the rest of it; the second code
// of an extended key is still waiting after the first is taken.
TEST(KeyDecoder, TheKeyTestWaitsOnlyForTheRestOfAKeyBegun) {
    Script script = scriptOf({{0, "\x1b"}, {InTime, "[A"}, {1, "y"}});
    ByteSource source = {scriptedByte, &script};
    KeyDecoder decoder;
    ASSERT_TRUE(decodeKey(&decoder, source, 0));
    EXPECT_EQ(takeKeyCode(&decoder), 0);
    ASSERT_TRUE(decodeKey(&decoder, source, 0));
    EXPECT_EQ(takeKeyCode(&decoder), 'A');
    EXPECT_FALSE(decodeKey(&decoder, source, 0));
    ASSERT_TRUE(decodeKey(&decoder, source, -1));
    EXPECT_EQ(takeKeyCode(&decoder), 'y');
    EXPECT_FALSE(decodeKey(&decoder, source, -1));
}

}  // namespace
