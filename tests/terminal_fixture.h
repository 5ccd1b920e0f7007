// The fixture of the tests at a pseudo-terminal: a 50-byte source in a scratch folder, and the
// ways the program is started there (directly, at its prompt, as a job of a shell).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.h"
#include "platform/posix/key_decoder.h"
#include "program_run.h"
#include "system_probes.h"
#include "terminal_session.h"
#include "test_data.h"
#include "tested_program.h"

inline const std::string NotConfirmed = "N\n\nExecution not confirmed.\n";

// The bytes of a key typed over a slow link arrive this far apart: a few milliseconds, well
// within the program's wait for the next byte of a sequence.
constexpr int SlowLinkByteGapMs = 5;
static_assert(SlowLinkByteGapMs * 4 < EscapeWaitMs);

// What standard output gets of a split of the 50-byte source into parts of 10 bytes: on a
// terminal each distinct percentage line once, to a file or a pipe one line for every pass.
// Under Wine the session's standard output is a pipe.
inline std::string smallSplitOutput(bool onTerminal = !TestingWin32) {
    return onTerminal ? splitOutput({0, 20, 40, 60, 80, 100}) : splitOutput({0, 20, 40, 60, 80, 100, 100});
}

inline void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A shell line around the program under test, which the script runs as "$0" "$@".
inline std::vector<std::string> inShell(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/bin/sh", "-c", script};
    for (const std::string& part : programCommand()) argv.push_back(part);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Whether env can start a command with a signal blocked (--block-signal): a shell cannot, and
// dash unblocks every signal as it starts, so env must be the last command before the program.
inline bool envBlocksSignals() { return system("env --block-signal=HUP true 2>/dev/null") == 0; }

class Terminal : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string source;

    void SetUp() override {
        if (const char* missing = probeMissing({Probe::PseudoTerminals})) GTEST_SKIP() << missing;
        source = patternBytes(50);
        writeWholeFile(folder / "s", source);
    }

    // The folder as SetUp left it, for the next case of a table: the source alone.
    void freshSource() {
        folder.empty();
        writeWholeFile(folder / "s", source);
    }

    bool start(TerminalSession& session, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = programCommand();
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session.start(argv, folder.path());
    }

    // Starts the program on s (with the setting), and waits until it has asked and waits for a
    // key, raw.
    bool startAtThePrompt(TerminalSession& session, const TerminalSetting& setting = {}) {
        std::vector<std::string> argv = programCommand();
        argv.insert(argv.end(), {"s", "/S10"});
        return session.start(argv, folder.path(), setting) && session.waitFor(Question) && session.waitForRawMode();
    }

    std::vector<std::string> parts() { return namesStartingWith(folder.path(), "s_"); }

    // Runs a script in dash with job control (dash, unlike bash, leaves the terminal as a stopped
    // job left it); the script runs the program on s as "$0" "$@" and echoes "[pid $!]". Returns
    // the program's process id, or -1.
    pid_t startAsJob(TerminalSession& session, const std::string& script, const TerminalSetting& setting = {}) {
        std::vector<std::string> argv = inShell("set -m; " + script, {"s", "/S10"});
        argv[0] = "/bin/dash";
        if (!session.start(argv, folder.path(), setting) || !session.waitFor("[pid ")) return -1;
        std::string out = session.output();
        return static_cast<pid_t>(std::stol(out.substr(out.find("[pid ") + 5)));
    }
};
