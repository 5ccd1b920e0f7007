/*
 * Implements the platform functions in memory, on one shared FakePlatform that tests set up
 * beforehand and inspect afterwards. The operations listed in FakeOperation go through faultHere
 * first, which numbers the call and may make it fail; only then do they touch the files, kept by
 * path, and the handles, kept by number. A failure generally leaves its code in lastError, which
 * describeLastError turns into text. The console functions work on queues of scripted keys and
 * count calls made out of place. resetFakePlatform replaces the whole state, so it belongs before
 * a run, not within one.
 */
#include "fake_platform.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

FakePlatform* current = new FakePlatform;

// A handle's value is its index in the list. Closed handles are found too, so callers check closes
// themselves. The pointer lasts only until the next newHandle, which may move the list.
FakeHandle* handleOf(FileHandle file) {
    if (file.value < 0 || static_cast<size_t>(file.value) >= current->handles.size()) return nullptr;
    return &current->handles[static_cast<size_t>(file.value)];
}

// Counts the call, runs the hook, and tells whether this call is the one to fail.
bool faultHere(FakeOperation operation, const std::string& path) {
    FakePlatform& fake = *current;
    // Numbers start at 1, so an occurrence of 0 matches no call. The hook runs after the counting
    // and before the comparison, so it can still arm a fault for this very call.
    int number = ++fake.calls[static_cast<int>(operation)];
    if (fake.beforeCall) fake.beforeCall(operation, number);
    if (fake.fault.operation == operation && fake.fault.occurrence == number) {
        fake.lastError = fake.fault.error;
        fake.faultFired = true;
        fake.faultPath = path;
        return true;
    }
    return false;
}

bool faultHere(FakeOperation operation, FileHandle file) {
    FakeHandle* handle = handleOf(file);
    return faultHere(operation, handle != nullptr ? handle->path : std::string());
}

// Entries are not reused after a close, so every opening has its own count of closes, and closing
// one handle twice cannot be mistaken for closing another.
FileHandle newHandle(const std::string& path, bool writing) {
    current->handles.push_back(FakeHandle{path, writing, 0, 0});
    return FileHandle{static_cast<intptr_t>(current->handles.size() - 1)};
}

constexpr int NoSuchFile = 2;

}  // namespace

void FakePlatform::addFile(const std::string& path, const std::string& contents) {
    FakeFile file;
    file.data = contents;
    // Reads go by size and then copy from data, so for a file that is not generated the two must
    // agree.
    file.size = contents.size();
    files[path] = file;
}

void FakePlatform::addGeneratedFile(const std::string& path, uint64_t size) {
    FakeFile file;
    file.size = size;
    file.generated = true;
    files[path] = file;
}

FakePlatform& fakePlatform() { return *current; }

// References obtained from fakePlatform() before this call are no longer valid, and handle numbers
// start again at 0.
void resetFakePlatform() {
    delete current;
    current = new FakePlatform;
}

// The value changes every 16384 bytes and repeats after 256 such blocks: offset 16383 gives 0,
// 16384 gives 1, and 4194304 gives 0 again.
unsigned char generatedByte(uint64_t offset) { return static_cast<unsigned char>(offset >> 14); }

std::string fakeDescription(int error) { return "Injected fault " + std::to_string(error); }

bool pathExists(const char* path) {
    if (faultHere(FakeOperation::Exists, path)) return false;
    if (current->files.count(path) != 0) return true;
    current->lastError = NoSuchFile;
    return false;
}

bool lookUpFileSize(const char* path, uint64_t* size) {
    if (faultHere(FakeOperation::LookUpSize, path)) return false;
    auto found = current->files.find(path);
    if (found == current->files.end()) {
        current->lastError = NoSuchFile;
        return false;
    }
    *size = found->second.size;
    return true;
}

FileHandle openForReading(const char* path) {
    if (faultHere(FakeOperation::OpenSource, path)) return InvalidFile;
    auto found = current->files.find(path);
    // A directory cannot be opened and reports the same error as a missing file, although
    // pathExists finds it.
    if (found == current->files.end() || found->second.directory) {
        current->lastError = NoSuchFile;
        return InvalidFile;
    }
    return newHandle(path, false);
}

// This is neither counted nor open to faults, and it gives the file's present size, not the one it
// had when opened.
bool openFileSize(FileHandle file, uint64_t* size) {
    FakeHandle* handle = handleOf(file);
    if (handle == nullptr) return false;
    *size = current->files[handle->path].size;
    return true;
}

PartModel partModelOf(FileHandle) {
    ++current->partModels;
    return PartModel{};
}

FileHandle createNewFile(const char* path, PartModel*) {
    if (faultHere(FakeOperation::CreatePart, path)) return InvalidFile;
    // An existing file is never replaced: creation fails and its contents stay as they were.
    if (current->files.count(path) != 0) {
        current->lastError = 17;
        return InvalidFile;
    }
    FakeFile part;
    // The setting is taken at creation, so changing keepWrittenData later affects only parts
    // created afterwards.
    part.keepData = current->keepWrittenData;
    current->files[path] = part;
    return newHandle(path, true);
}

bool readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* bytesRead) {
    if (faultHere(FakeOperation::Read, file)) return false;
    FakeHandle* handle = handleOf(file);
    if (handle == nullptr || handle->writing || handle->closes != 0) {
        current->lastError = 9;
        return false;
    }
    const FakeFile& source = current->files[handle->path];
    uint64_t left = source.size > handle->position ? source.size - handle->position : 0;
    // With 10 bytes in the file, position 8 and 4 asked for, 2 are delivered. At the end the read
    // succeeds with 0 bytes.
    uint32_t count = left < size ? static_cast<uint32_t>(left) : size;
    if (count > 1 && current->readLength) {
        uint32_t shorter = current->readLength(count);
        // A length of 0 or one not below count is ignored, so a shortened read cannot look like
        // the end of the file.
        if (shorter >= 1 && shorter < count) count = shorter;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    if (source.generated) {
        // The whole read is filled with the byte of its first position, even across a block
        // border: 100 bytes read from 16380 are all 0. The contents therefore depend on where each
        // read starts.
        memset(out, generatedByte(handle->position), count);  // cheap, for sizes of gigabytes
    } else if (count > 0) {
        memcpy(out, source.data.data() + handle->position, count);
    }
    handle->position += count;
    *bytesRead = count;
    return true;
}

bool writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* bytesWritten) {
    // This is noted before faultHere can set faultFired, so the bytes a failing write still stores
    // do not count as written after the fault.
    bool afterFault = current->faultFired;
    bool failing = faultHere(FakeOperation::Write, file);
    FakeHandle* handle = handleOf(file);
    if (!failing && (handle == nullptr || !handle->writing || handle->closes != 0)) {
        current->lastError = 9;
        failing = true;
    }
    // A failing write can still store a beginning: with bytesBeforeFailure at 100 and a size of
    // 4096, 100 bytes are added and reported, and the result is false.
    uint32_t count =
        failing ? (current->fault.bytesBeforeFailure < size ? current->fault.bytesBeforeFailure : size) : size;
    if (!failing && count > 1 && current->writeLength) {
        uint32_t shorter = current->writeLength(count);
        // A shortened write still succeeds, so the caller must compare bytesWritten with the size
        // and send the rest.
        if (shorter >= 1 && shorter < count) count = shorter;
    }
    if (handle != nullptr && handle->closes == 0 && count > 0) {
        FakeFile& target = current->files[handle->path];
        if (target.keepData) target.data.append(static_cast<const char*>(data), count);
        target.size += count;
        handle->position += count;
        if (afterFault) current->bytesWrittenAfterFault += count;
    }
    *bytesWritten = count;
    return !failing;
}

bool closeFile(FileHandle file) {
    FakeHandle* handle = handleOf(file);
    // The close is counted before a fault can strike, so a handle whose close fails counts as
    // closed and a second attempt is an error.
    if (handle != nullptr) ++handle->closes;
    if (faultHere(FakeOperation::Close, file)) return false;
    if (handle == nullptr || handle->closes > 1) {
        current->lastError = 9;
        return false;
    }
    current->lastError = ErrorLeftByClose;
    return true;
}

void yieldProcessor() { ++current->yields; }

bool describeLastError(char* buffer, uint32_t size) {
    if (current->lastError == 0) return false;
    std::string text = current->wholeDescription.empty()
                           ? fakeDescription(current->lastError) + current->descriptionEnding
                           : current->wholeDescription;
    // The text must fit whole with its terminator; otherwise the buffer is left untouched, with
    // nothing cut to size.
    if (text.size() + 1 > size) return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool lastErrorIsInterruption() { return current->lastError == EINTR; }

bool setUpProcess() { return true; }

int firstInexactArgument() { return current->inexactArgument; }

void showOnConsole(const char*) {}

void printOutsideText(const char* before, const char* text, const char* after) {
    fputs(before, stdout);
    fputs(text, stdout);
    fputs(after, stdout);
}

namespace {

// There is one flag, not a depth: opening twice counts one misuse, and a single endConsoleKeys
// then closes the window.
void openKeyWindow(const char* which) {
    if (current->keyWindowOpen) ++current->keyWindowMisuses;
    current->keyWindowOpen = true;
    current->keyWindowsOpened.push_back(which);
}

}  // namespace

void beginPromptKeys() { openKeyWindow("prompt"); }

void beginDrainKeys() { openKeyWindow("drain"); }

void endConsoleKeys() {
    if (!current->keyWindowOpen) ++current->keyWindowMisuses;
    current->keyWindowOpen = false;
}

// Only the keys typed ahead are dropped; those in keys remain as the answers to later prompts.
void discardConsoleInput() {
    ++current->inputDiscards;
    current->typeAhead.clear();
}

bool standardOutputIsConsole() { return current->outputIsConsole; }

// As on a real console, keys are only read within a window.
int readConsoleKey() {
    if (!current->keyWindowOpen) ++current->keyWindowMisuses;
    std::deque<int>& typed = current->typeAhead.empty() ? current->keys : current->typeAhead;
    // Outside a window the key stays in its queue, so a misplaced read loses nothing and is seen
    // only in keyWindowMisuses.
    if (typed.empty() || !current->keyWindowOpen) return NoConsoleKey;
    int code = typed.front();
    typed.pop_front();
    return code;
}

bool consoleKeyWaiting() {
    if (!current->keyWindowOpen) ++current->keyWindowMisuses;
    return current->keyWindowOpen && !(current->keys.empty() && current->typeAhead.empty());
}

// Refused attempts are counted too, and leave the earlier handler in place. Removal succeeds
// whichever handler is named.
bool setConsoleEventHandler(ConsoleEventHandler handler, bool add) {
    ++current->handlerChanges;
    if (add && current->consoleRefusesHandler) return false;
    current->eventHandler = add ? handler : nullptr;
    return true;
}
