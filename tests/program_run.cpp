#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tested_program.h"
#include "wait_until.h"

namespace {

[[noreturn]] void startChild(const std::vector<std::string>& arguments, const ProgramSetting& setting, int outFd,
                             int errFd, int terminal) {
    setsid();  // no controlling terminal: nobody to ask
    if (setting.userId >= 0 &&
        (setgroups(setting.groups.size(), setting.groups.data()) != 0 ||
         setgid(static_cast<gid_t>(setting.groupId)) != 0 || setuid(static_cast<uid_t>(setting.userId)) != 0))
        _exit(126);
    if (chdir(setting.directory.c_str()) != 0) _exit(126);
    if (setting.coreDumps) {
        struct rlimit limit;
        if (getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CORE, &limit);
        }
    }
    if (setting.fileSizeLimit >= 0) {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(setting.fileSizeLimit);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (setting.umask >= 0) umask(static_cast<mode_t>(setting.umask));
    int devNull = open("/dev/null", O_RDONLY);
    dup2(setting.inputOnTerminal ? terminal : devNull, 0);
    dup2(setting.outputOnTerminal ? terminal : outFd, 1);
    dup2(errFd, 2);
    setenv("LC_ALL", "C", 1);
    for (const std::string& entry : setting.environment) {
        size_t equals = entry.find('=');
        std::string name = entry.substr(0, equals);
        if (equals + 1 == entry.size())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), entry.c_str() + equals + 1, 1);
    }
    for (int fd : setting.closedDescriptors) close(fd);
    // Under a limit the program has the standard descriptors alone (ctest and the test may have
    // left others open), and the limit is set last, so that the opens above are not refused.
    if (setting.descriptorLimit >= 0) {
        closefrom(STDERR_FILENO + 1);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(setting.descriptorLimit);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    blockForTheProgram(setting.blockedSignals, {});
    std::vector<std::string> command = !setting.program.empty() ? std::vector{setting.program}
                                       : setting.systemCodePage ? systemCodePageCommand()
                                                                : programCommand();
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// How many bytes the program printed to make this much output. The Win32 C library adds a
// "\r" before each line feed as it writes, so a full 4096-byte buffer arrives as 4096 bytes
// and one more for each line feed in it.
size_t printedSize(const char* chunk, size_t size) {
    // "a\r\nb\r\n" has 6 bytes and two pairs, so 4 were printed.
    size_t printed = size;
    if (TestingWin32)
        for (size_t i = 1; i < size; ++i)
            if (chunk[i] == '\n' && chunk[i - 1] == '\r') --printed;
    return printed;
}

// Whether the process waits in a write to its standard output. A full pipe alone does not
// tell: the program goes on until its output buffer is full too. Where this cannot be known
// (without Probe::WaitingCalls, Wine's processes) the full pipe has to do.
bool waitsInOutputWrite(pid_t process) {
    if (TestingWin32 || probeMissing({Probe::WaitingCalls}) != nullptr) return true;
    return waitsInWrite(process, STDOUT_FILENO);
}

}  // namespace

void blockForTheProgram(const std::vector<int>& blocked, const std::vector<int>& pending) {
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : blocked) sigaddset(&mask, signal);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    for (int signal : pending) kill(getpid(), signal);
}

ProgramResult runKavrenProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting) {
    ProgramResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
    int master = -1, terminal = -1;
    if ((setting.inputOnTerminal || setting.outputOnTerminal) && !openPseudoTerminal(&master, &terminal)) return result;
    if (master >= 0) {
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
    }
    pid_t child = fork();
    if (child == 0) startChild(arguments, setting, outPipe[1], errPipe[1], terminal);
    close(outPipe[1]);
    close(errPipe[1]);
    if (terminal >= 0) close(terminal);
    // Without a process the exit code stays -1, and no test's call of whileRunning or
    // everyFewMilliseconds may kill the process id -1: that is every process of the machine.
    if (child < 0) {
        for (int fd : {outPipe[0], errPipe[0], master})
            if (fd >= 0) close(fd);
        return result;
    }
    // Output on the terminal is read from its other side; the pipe then ends at once.
    if (setting.outputOnTerminal) {
        close(outPipe[0]);
        outPipe[0] = master;
        master = -1;
    }
    if (setting.whileRunning) setting.whileRunning(child);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setting.timeoutSeconds);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            endSession(child);
            break;
        }
        int waitMs = static_cast<int>(left.count());
        if (setting.everyFewMilliseconds) {
            setting.everyFewMilliseconds(child);
            waitMs = std::min(waitMs, 5);
        }
        if (poll(fds, 2, waitMs) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[65536];
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(got));
                if (i == 0) result.outReads.push_back(printedSize(chunk, static_cast<size_t>(got)));
            }
            if (got <= 0 || (i == 0 && result.out.size() >= setting.closeOutputAfter)) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (struct pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    if (master >= 0) close(master);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (setting.program.empty()) result.out = comparableOutput(result.out);
    return result;
}

ProgramResult runKavrenWithOutputHeld(const std::vector<std::string>& arguments, const ProgramSetting& setting,
                                      int signal) {
    ProgramResult result;
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t child = fork();
    if (child == 0) startChild(arguments, setting, outPipe[1], devNull, -1);
    close(outPipe[1]);
    close(devNull);
    if (child < 0) {
        close(outPipe[0]);
        return result;
    }
    // Where the capacity is unknown, any output held, with the program seen in its write, will do.
    int capacity = pipeCapacity(outPipe[0]);

    int status = 0;
    bool ended = waitUntil(
        [&] {
            if (waitpid(child, &status, WNOHANG) == child) return true;
            if (setting.everyFewMilliseconds) setting.everyFewMilliseconds(child);
            int held = 0;
            if (!result.signalSent && ioctl(outPipe[0], FIONREAD, &held) == 0 && held >= capacity &&
                waitsInOutputWrite(child)) {
                result.signalSent = signalProgram(child, signal);
            }
            if (result.signalSent && setting.outputReleased && setting.outputReleased()) {
                struct pollfd output = {outPipe[0], POLLIN, 0};
                char chunk[65536];
                ssize_t got = 1;
                while (got > 0 && poll(&output, 1, 0) > 0 && (got = read(outPipe[0], chunk, sizeof chunk)) > 0)
                    result.out.append(chunk, static_cast<size_t>(got));
            }
            return false;
        },
        setting.timeoutSeconds * 1000);
    if (!ended) {
        result.timedOut = true;
        endSession(child);
        waitpid(child, &status, 0);
    }
    char chunk[65536];
    ssize_t got;
    while ((got = read(outPipe[0], chunk, sizeof chunk)) > 0) result.out.append(chunk, static_cast<size_t>(got));
    close(outPipe[0]);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = comparableOutput(result.out);
    return result;
}

void expectStopsLabel(const char* what) {
    const char* label = getenv(StopTestLabelVariable);
    const std::string stops = ":stops";
    if (label != nullptr && (strlen(label) < stops.size() || stops != label + strlen(label) - stops.size()))
        ADD_FAILURE() << "this test " << what << " but is labelled \"" << label
                      << "\": a test of signals and cancellation carries a label ending in \"" << stops << "\"";
}

bool signalProgram(pid_t process, int signal) {
    if (signal != SIGKILL && signal != 0)
        expectStopsLabel(("sends the program " + std::string(strsignal(signal))).c_str());
    // Never kill(-1, ...), which would reach every process of the machine.
    return process > 0 && kill(process, signal) == 0;
}

void endSession(pid_t leader) {
    // Never kill(-1, ...), which would reach every process of the machine.
    if (leader <= 1) return;
    if (probeMissing({Probe::Sessions}) != nullptr) {
        kill(-leader, SIGKILL);
        kill(leader, SIGKILL);
        return;
    }
    // Whatever the session starts while this runs is found by the next pass. A process that
    // waits in the kernel ends when it leaves it, so the passes end after a while regardless.
    waitUntil(
        [leader] {
            std::vector<pid_t> members = sessionMembers(leader);
            for (pid_t member : members) kill(member, SIGKILL);
            return members.empty();
        },
        10000);
}

std::string stoppedSplitProblem(const std::string& folder, const std::vector<std::string>& names,
                                const std::string& data, size_t partSize, long long sourceSize) {
    if (names.empty()) return "no part";
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string part = readWholeFile(folder + "/" + names[i]);
        // With three names and a partSize of 100, the first two must have 100 bytes and the third
        // may have any number. A part that cannot be read counts as empty.
        if (i + 1 < names.size() && part.size() != partSize)
            return names[i] + " has " + std::to_string(part.size()) + " bytes";
        joined += part;
    }
    if (static_cast<long long>(joined.size()) >= sourceSize) return "the split ran to its end";
    // With 10 bytes of data and 25 joined, the first 10 must equal data and the other 15 be zeros.
    // With 4 joined, only the first 4 of data are compared.
    bool same = joined.compare(0, data.size(), data, 0, std::min(data.size(), joined.size())) == 0 &&
                (joined.size() <= data.size() || joined.find_first_not_of('\0', data.size()) == std::string::npos);
    return same ? "" : "a part differs from its slice of the source";
}

bool processEnds(pid_t process, int timeoutMs) {
    return waitUntil([process] { return kill(process, 0) != 0; }, timeoutMs);
}

ScratchFolder::ScratchFolder(const std::string& parent) {
    std::filesystem::path below =
        parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    std::string pattern = (below / "kavren-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern itself. If it fails, the path is
    // empty and the destructor removes nothing.
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The form with an error code, so that a failed removal does not throw out of a destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::empty() const {
    // Unlike the destructor, this throws when something cannot be removed, so the next case does
    // not start among leftovers.
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    // Copies until the end instead of asking for the size, which /proc gives as 0 for its files. A
    // file that cannot be opened gives "".
    contents << in.rdbuf();
    return contents.str();
}

void writeWholeFile(const std::string& path, const std::string& contents) {
    // An existing file is emptied first.
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    // A directory lists its entries in no set order. The sort goes by characters, so "x10" comes
    // before "x2".
    std::sort(names.begin(), names.end());
    return names;
}
