// An in-memory platform for tests: files, handles that remember their closes, and faults
// injected into the n-th call of any operation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_data.h"

enum class FakeOperation { Exists, LookUpSize, OpenSource, CreatePart, Read, Write, Close, Count };

struct FakeFile {
    std::string data;
    uint64_t size = 0;  // equals data.size() unless the contents are generated or dropped
    bool directory = false;
    bool generated = false;  // contents made up at each read; data stays empty
    bool keepData = true;    // false: a written file counts its bytes only
};

struct FakeHandle {
    std::string path;
    bool writing = false;
    uint64_t position = 0;
    int closes = 0;
};

struct FakeFault {
    FakeOperation operation = FakeOperation::Count;  // Count: no fault
    int occurrence = 0;                              // 1 = the first call of that operation
    int error = 0;                                   // kept as the last error; 0 gives no description
    uint32_t bytesBeforeFailure = 0;                 // a failing write still writes this many bytes
};

// A successful close leaves this error behind, as a stale code would be on a real system, so
// a message composed after a close shows the wrong description.
inline constexpr int ErrorLeftByClose = 77;

struct FakePlatform {
    std::map<std::string, FakeFile> files;
    std::vector<FakeHandle> handles;
    int calls[static_cast<int>(FakeOperation::Count)] = {};
    FakeFault fault;
    int lastError = 0;
    int yields = 0;
    int partModels = 0;           // calls of partModelOf
    bool keepWrittenData = true;  // false: parts count their bytes only (for huge sources)
    int inexactArgument = 0;      // firstInexactArgument: the platform could not take it as typed
    std::deque<int> keys;         // the console's key codes; when empty, no console
    // Keys typed before the program could show anything: read before keys, unless
    // discardConsoleInput throws them away first.
    std::deque<int> typeAhead;
    // The key windows: whether one is open, which of them were opened in order, and the
    // calls made out of place (a key read or test outside a window, a window opened twice or
    // closed when none is open).
    bool keyWindowOpen = false;
    std::vector<std::string> keyWindowsOpened;  // "prompt", "drain"
    int keyWindowMisuses = 0;
    int inputDiscards = 0;         // calls of discardConsoleInput
    bool outputIsConsole = false;  // standard output is a console
    bool consoleRefusesHandler = false;
    bool (*eventHandler)(unsigned long) = nullptr;
    int handlerChanges = 0;
    // What the fault struck: whether it has, the file it concerned, and the bytes that were
    // written after it (there must be none).
    bool faultFired = false;
    std::string faultPath;
    uint64_t bytesWrittenAfterFault = 0;
    // Called before each counted operation, with the operation and its 1-based number.
    std::function<void(FakeOperation, int)> beforeCall;
    // Shortens a read: given the bytes asked for, returns how many to deliver (at least 1).
    std::function<uint32_t(uint32_t)> readLength;
    // Shortens a write the same way: the system takes fewer bytes than it was given.
    std::function<uint32_t(uint32_t)> writeLength;
    // Appended to the kept error's description, to show the trailing text being stripped.
    std::string descriptionEnding = "\r\n";
    // When not empty, the whole description, in place of the one built from the error.
    std::string wholeDescription;

    void addFile(const std::string& path, const std::string& contents);
    void addGeneratedFile(const std::string& path, uint64_t size);
    int callsOf(FakeOperation operation) const { return calls[static_cast<int>(operation)]; }
};

// The fake that the platform functions use; reset() gives a fresh one.
FakePlatform& fakePlatform();
void resetFakePlatform();

// The byte a read of a generated file starts with, and the fake's description of an error.
unsigned char generatedByte(uint64_t offset);
std::string fakeDescription(int error);
