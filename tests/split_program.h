// The fixture of the end-to-end suites of the built program, without a terminal: a folder of
// the test's own, the program run in it with /F, the fault shim, and the check of the parts.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "system_probes.h"
#include "test_data.h"
#include "tested_program.h"

const char* const NoShim =
    "POSIX only: the fault shim stands in front of the C library's file calls, which kavren.exe does not make";

// Why the fault shim cannot be used here, or nullptr.
inline const char* shimMissing() { return TestingWin32 ? NoShim : probeMissing({Probe::FaultShim}); }

// The environment that preloads the fault shim (tests/fault_shim.cpp), or a copy of it
// (library), with these settings, for a run that does not go through SplitProgram::runWithShim.
// AddressSanitizer's runtime wants to be loaded first; the shim, built without it, is loaded
// before it and passes every call on to it.
inline std::vector<std::string> withFaultShim(std::vector<std::string> settings,
                                              const std::string& library = faultShimPath()) {
    const char* asan = getenv("ASAN_OPTIONS");
    settings.push_back("LD_PRELOAD=" + library);
    settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0");
    return settings;
}

class SplitProgram : public ::testing::Test {
protected:
    // The test's files below parent, or below the temporary directory.
    explicit SplitProgram(const std::string& parent = "") : folder(parent) {}

    ScratchFolder folder;
    ScratchFolder shimFolder;  // the shim's report, apart from the program's files

    // These runs have no console to confirm with, so every command line but the empty one
    // starts with /F; the prompt has tests of its own, in a terminal.
    ProgramResult run(std::vector<std::string> arguments, long fileSizeLimit = -1,
                      std::vector<std::string> environment = {}, int timeoutSeconds = 60) {
        ProgramSetting setting;
        setting.fileSizeLimit = fileSizeLimit;
        setting.environment = std::move(environment);
        setting.timeoutSeconds = timeoutSeconds;
        return run(std::move(arguments), std::move(setting));
    }

    // The same with a setting of the test's own; the folder is always the test's.
    ProgramResult run(std::vector<std::string> arguments, ProgramSetting setting) {
        if (!arguments.empty()) arguments.insert(arguments.begin(), "/F");
        setting.directory = folder.path();
        ProgramResult result = runKavrenProgram(arguments, setting);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.err, "") << "nothing goes to standard error";
        return result;
    }

    // The shim's mark (FAULT_SHIM_MARK), gone before the run: it appears when the shim's call
    // fails, waits or holds.
    std::string freshMark() {
        const std::string mark = shimFolder / "mark";
        std::filesystem::remove(mark);
        return mark;
    }

    // A run of at most timeoutSeconds that sends signal (none when 0) once, as soon as the mark
    // appears; *sent tells whether it went.
    static ProgramSetting signalAtTheMark(const std::string& mark, int signal, bool* sent, int timeoutSeconds) {
        *sent = false;
        ProgramSetting setting;
        setting.timeoutSeconds = timeoutSeconds;
        setting.everyFewMilliseconds = [mark, signal, sent](pid_t program) {
            if (signal != 0 && !*sent && access(mark.c_str(), F_OK) == 0) *sent = signalProgram(program, signal);
        };
        return setting;
    }

    // The program's monotonic clock, as the fault shim gives it (FAULT_SHIM_CLOCK): it stands
    // still where the test last set it, in milliseconds, and is set before the run.
    std::string programClock() const { return shimFolder / "clock"; }
    void setProgramClock(long long milliseconds) {
        const std::string next = shimFolder / "clock.next";
        writeWholeFile(next, std::to_string(milliseconds));
        std::filesystem::rename(next, programClock());
    }

    // Whether the program has taken a stop request that it was sent: the signal is no longer
    // pending, and the thread that took it waits for the next one, with what it did for this
    // one done.
    static bool stopTaken(pid_t program, int signal) {
        return !signalPending(program, signal) && aThreadWaitsForSignals(program);
    }

    // Runs the program with the fault shim (tests/fault_shim.cpp) preloaded, set up by its
    // variables ("FAULT_SHIM_PATH=s", ..., described in tests/fault_shim_settings.cpp); what it
    // counted goes to *counts. A program that ends without its exit handlers (reports false)
    // leaves no report.
    ProgramResult runWithShim(const std::vector<std::string>& arguments, std::vector<std::string> shimSettings,
                              std::map<std::string, long>* counts = nullptr, ProgramSetting setting = {},
                              bool reports = true) {
        const std::string report = shimFolder / "report";
        shimSettings.push_back("FAULT_SHIM_REPORT=" + report);
        std::filesystem::remove(report);
        shimSettings = withFaultShim(std::move(shimSettings));
        setting.environment.insert(setting.environment.end(), shimSettings.begin(), shimSettings.end());
        ProgramResult result = run(arguments, std::move(setting));
        std::map<std::string, long> counted = shimReport(report);
        if (reports) {
            EXPECT_EQ(counted.count("sched_yield"), 1u) << "the shim made no report";
        }
        if (counts != nullptr) *counts = counted;
        return result;
    }

    // What the shim counted, from its report.
    static std::map<std::string, long> shimReport(const std::string& report) {
        std::istringstream lines(readWholeFile(report));
        std::map<std::string, long> counted;
        std::string name;
        long count = 0;
        while (lines >> name >> count) counted[name] = count;
        return counted;
    }

    std::string makeSource(const std::string& name, size_t size, unsigned seed = 1) {
        std::string contents = patternBytes(size, seed);
        writeWholeFile(folder / name, contents);
        return contents;
    }

    // The parts are exactly these names, and joined in this order they give the source.
    void expectParts(const std::string& base, const std::vector<std::string>& names, const std::string& source) {
        EXPECT_EQ(namesStartingWith(folder.path(), base + "_"), names);
        std::string joined;
        for (const std::string& name : names) joined += readWholeFile(folder / name);
        EXPECT_TRUE(joined == source) << "the joined parts differ from the source";
    }
};

// The end-to-end tests that signal or cancel the program, with a label of their own
// (tests/CMakeLists.txt), which the ThreadSanitizer run takes: the POSIX program stopped by its
// signals, with the shim where a call must wait.
class SplitStop : public SplitProgram {
protected:
    void SetUp() override {
        if (TestingWin32) GTEST_SKIP() << "POSIX signals; the Win32 program's console events are another test's";
    }

    // The shim's settings that hold the third read of s for ever, as the kernel may hold a read,
    // and make the mark as it holds; the program's clock when onTheTestsClock.
    std::vector<std::string> heldThirdRead(const std::string& mark, bool onTheTestsClock) {
        std::vector<std::string> shim = {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=3",
                                         "FAULT_SHIM_HOLD=1", "FAULT_SHIM_MARK=" + mark};
        if (onTheTestsClock) shim.push_back("FAULT_SHIM_CLOCK=" + programClock());
        return shim;
    }
};
