#include "split/split_engine.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/print_text.h"
#include "split/cancel_flags.h"
#include "split/part_naming.h"
#include "status/last_status.h"
#include "status/system_error_text.h"

namespace {

// destination base, "_", up to ten digits and the terminator
constexpr size_t PartNameCapacity = MaxDestinationChars + 1 + 10 + 1;

// Composes a message about a failed platform call and adds the system's description of
// it. Callers run it before closing anything, so the description is that of the failure.
StatusCode failWithSystemText(StatusCode code, const char* format, const char* path) {
    char message[MessageCapacity];
    snprintf(message, sizeof message, format, path);
    appendSystemErrorText(message, sizeof message);
    return setLastStatus(code, message);
}

StatusCode failPathTooLong(size_t limit, const char* path) {
    char message[MessageCapacity];
    // No more of the path than the last-status record could keep: the bound shows the compiler
    // that the message always fits (32-bit GCC warns about a cut otherwise).
    snprintf(message, sizeof message, "File path exceeds %ld characters (file '%.*s').", static_cast<long>(limit),
             static_cast<int>(LastMessageMax), path);
    return setLastStatus(StatusOutOfRange, message);
}

// The cancellation, recorded, once one has been requested; StatusOk while none has.
StatusCode recordedCancellation() {
    const bool byUser = cancelRequestedByUser.load();
    if (!byUser && !cancelRequested.load()) return StatusOk;
    return setLastStatus(StatusUserExit, byUser ? "Process cancelled by user." : "Process cancelled.");
}

// A call that failed because a stop request interrupted it is the cancellation; one that failed
// for any other reason (a full disk, a read error) is that failure, even after a cancel request.
StatusCode interruptedByCancellation() { return lastErrorIsInterruption() ? recordedCancellation() : StatusOk; }

StatusCode failTooBig(const char* path) {
    char message[MessageCapacity];
    snprintf(message, sizeof message, "File '%s' is too big.", path);
    return setLastStatus(StatusOutOfRange, message);
}

// A source that grew during the split past the part numbers of the digit width: not "too big",
// which is the size taken at the start, when nothing has been written.
StatusCode failGrownPastWidth(const char* path, uint32_t largestNumber) {
    char message[MessageCapacity];
    composeGrownSourceMessage(message, sizeof message, path, largestNumber);
    return setLastStatus(StatusOutOfRange, message);
}

int percentage(uint64_t written, uint32_t sourceSize) {
    if (sourceSize == 0 || written >= sourceSize) return 100;
    return static_cast<int>(written * 100 / sourceSize);
}

// The percentage line: 0 % first, then after every pass, and 100 % at the end. On a console,
// where a line written over itself shows nothing new, it is written only when its figure
// changes; a file or a pipe gets a line for every pass.
struct ProgressLine {
    bool onConsole = false;
    int shown = -1;
};

void printProgress(ProgressLine* line, int percent) {
    if (line->onConsole && percent == line->shown) return;
    line->shown = percent;
    printText(ProgressLineFormat, percent);
}

// Every way out of the copy: closes the source and the part, when one is open, and returns the
// status already recorded. These closes are not examined: the status that is being reported is
// the one that matters. A failure's message is composed in the argument, before anything is
// closed, so the system's description is that of the failure.
StatusCode endCopy(FileHandle source, FileHandle part, StatusCode recorded) {
    closeFile(source);
    if (isValid(part)) closeFile(part);
    return recorded;
}

}  // namespace

void composeGrownSourceMessage(char* message, size_t capacity, const char* path, uint32_t largestNumber) {
    snprintf(message, capacity, "File '%s' grew during the split beyond %lu parts.", path,
             static_cast<unsigned long>(largestNumber));
}

void shiftBuffer(unsigned char* buffer, uint32_t end, uint32_t start) {
    // memmove copies as if through a scratch buffer, which gives the same bytes as a copy lowest
    // first for a move towards the front.
    if (end > start) memmove(buffer, buffer + start, end - start);
}

StatusCode splitFile(const char* sourcePath, const char* destinationPath, uint32_t maxPartSize, uint32_t partCount) {
    if (strlen(sourcePath) > MaxPathChars) return failPathTooLong(MaxPathChars, sourcePath);
    if (strlen(destinationPath) > MaxDestinationChars) return failPathTooLong(MaxDestinationChars, destinationPath);

    uint64_t entrySize = 0;
    if (!lookUpFileSize(sourcePath, &entrySize))
        return failWithSystemText(StatusCannotAccessFile, "Error accessing file '%s'.", sourcePath);
    if (entrySize > UINT32_MAX) return failTooBig(sourcePath);

    FileHandle source = openForReading(sourcePath);
    if (!isValid(source)) {
        // An open that waits (for a lease to be given up) ends when a stop is requested: that
        // is the cancellation, not a failed open.
        if (StatusCode cancelled = interruptedByCancellation()) return cancelled;
        return failWithSystemText(StatusCannotOpenFile, "Error opening file '%s'", sourcePath);
    }
    // The parts are cut to the file that was opened, which is not always the one looked up: a
    // lease's holder writes what it holds back before it gives the lease up, and the name may
    // have been given to another file in between. An empty file that has grown would give
    // parts of no bytes, and "Done." with nothing written.
    uint64_t openedSize = entrySize;
    if (openFileSize(source, &openedSize) && openedSize > UINT32_MAX)
        return endCopy(source, InvalidFile, failTooBig(sourcePath));
    const uint32_t sourceSize = static_cast<uint32_t>(openedSize);
    const PartGeometry geometry = computePartGeometry(sourceSize, maxPartSize, partCount);
    const uint32_t partSize = geometry.partSize;
    const uint32_t lastNumber = largestPartNumber(geometry.digitWidth);

    // Worked out once for the run: every part takes the same from the source.
    PartModel model = partModelOf(source);

    ProgressLine progress;
    progress.onConsole = standardOutputIsConsole();
    printProgress(&progress, 0);
    unsigned char buffer[ReadChunkSize];
    char partName[PartNameCapacity] = "";
    FileHandle part = InvalidFile;
    uint32_t pending = 0;   // read but not yet written, at the start of the buffer
    uint32_t fill = 0;      // written to the open part; 0 while no part is open
    uint64_t written = 0;   // written to all parts; 64 bits, as the source may grow
    uint32_t nextPart = 1;  // 0 once it has wrapped past the last number of ten digits
    uint32_t sinceYield = 0;

    for (;;) {
        if (StatusCode cancelled = recordedCancellation()) return endCopy(source, part, cancelled);

        if (pending == 0) {
            uint32_t ask = partSize < ReadChunkSize ? partSize : ReadChunkSize;
            if (!readFile(source, buffer, ask, &pending)) {
                // A read interrupted after a stop request fails: that is the cancellation.
                if (StatusCode cancelled = interruptedByCancellation()) return endCopy(source, part, cancelled);
                return endCopy(source, part,
                               failWithSystemText(StatusCannotReadFile, "Error reading file '%s'", sourcePath));
            }
            sinceYield += pending;
            if (sinceYield > YieldThreshold) {
                yieldProcessor();
                sinceYield = 0;
            }
            if (pending == 0) {
                printProgress(&progress, 100);
                // The last part's close is examined too: a late write error shows up here,
                // and "Done." must not be said for a part that may be incomplete.
                if (isValid(part) && !closeFile(part))
                    return endCopy(source, InvalidFile,
                                   failWithSystemText(StatusCannotCloseFile, "Error closing file '%s'", partName));
                return endCopy(source, InvalidFile, setLastStatus(StatusOk, nullptr));
            }
        }

        if (fill == 0) {
            // A source that has grown past what the width can number would get a part whose name
            // sorts before the earlier ones ("s_10" before "s_2"), and the parts joined in name
            // order would not give the source back: the split stops, with the parts so far whole
            // and in number order, rather than write the number unpadded.
            if (nextPart == 0 || nextPart > lastNumber)
                return endCopy(source, InvalidFile, failGrownPastWidth(sourcePath, lastNumber));
            formatPartName(partName, sizeof partName, destinationPath, nextPart, geometry.digitWidth);
            part = createNewFile(partName, &model);
            if (!isValid(part))
                return endCopy(source, part,
                               failWithSystemText(StatusCannotOpenFile, "Error creating file '%s'", partName));
            ++nextPart;
        }

        uint32_t chunk = pending;
        if (chunk > partSize - fill) chunk = partSize - fill;
        uint32_t put = 0;
        if (!writeAll(part, buffer, chunk, &put)) {
            if (StatusCode cancelled = interruptedByCancellation()) return endCopy(source, part, cancelled);
            return endCopy(source, part,
                           failWithSystemText(StatusCannotWriteFile, "Error writing file '%s'", partName));
        }
        fill += put;
        written += put;
        if (chunk == pending) {
            pending = 0;
        } else {
            // The rest of this read starts the next part on the next pass.
            shiftBuffer(buffer, pending, chunk);
            pending -= chunk;
        }

        if (fill == partSize) {
            if (!closeFile(part))
                return endCopy(source, InvalidFile,
                               failWithSystemText(StatusCannotCloseFile, "Error closing file '%s'", partName));
            part = InvalidFile;
            fill = 0;
        }

        printProgress(&progress, percentage(written, sourceSize));
    }
}
