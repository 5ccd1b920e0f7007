// The last-status record and the composition of messages with the system's description.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "fake_platform.h"
#include "status/last_status.h"
#include "status/status_codes.h"
#include "status/system_error_text.h"

namespace {

// The buffer starts full of 'x' with no terminator, so the text returned ends only where
// getLastStatus wrote one, and a call that left the buffer alone cannot pass for an empty message.
std::string recorded(StatusCode* code = nullptr) {
    char message[LastMessageMax + 1];
    memset(message, 'x', sizeof message);
    StatusCode got = getLastStatus(message);
    if (code != nullptr) *code = got;
    return message;
}

// Each row goes in through setLastStatus and comes back through recorded. A message keeps at most
// 1024 characters: 1024 come back whole, and of 1025 the last, 'z', is dropped. A null message
// must read back as an empty one.
TEST(LastStatus, StoresCodeAndMessageAndCutsLongOnes) {
    struct Case {
        const char* what;
        std::string message;
        bool absent;
        std::string expected;
    } cases[] = {
        {"absent", "", true, ""},
        {"empty", "", false, ""},
        {"short", "Error opening file 'a'.", false, "Error opening file 'a'."},
        {"exactly 1024", std::string(1024, 'm'), false, std::string(1024, 'm')},
        {"1025 is cut", std::string(1024, 'm') + "z", false, std::string(1024, 'm')},
        {"much longer is cut", std::string(5000, 'q'), false, std::string(1024, 'q')},
    };
    for (const Case& c : cases) {
        // A different code and text are recorded first, so that the absent and empty rows fail if
        // setLastStatus leaves the earlier message in place.
        setLastStatus(StatusCannotWriteFile, "something before");
        // In the absent row the message column is not used: a null pointer is passed instead. The
        // return value must be the code just given.
        EXPECT_EQ(setLastStatus(StatusCannotOpenFile, c.absent ? nullptr : c.message.c_str()), StatusCannotOpenFile)
            << c.what;
        StatusCode code = StatusOk;
        EXPECT_EQ(recorded(&code), c.expected) << c.what;
        EXPECT_EQ(code, StatusCannotOpenFile) << c.what;
    }
}

// The code must be readable with no buffer at all. The second half records StatusOk with a null
// message, which has to clear the text of the cancelled process as well as its code.
TEST(LastStatus, GetWithoutBufferStillReturnsTheCode) {
    setLastStatus(StatusUserExit, "Process cancelled.");
    EXPECT_EQ(getLastStatus(nullptr), StatusUserExit);
    setLastStatus(StatusOk, nullptr);
    EXPECT_EQ(getLastStatus(nullptr), StatusOk);
    EXPECT_EQ(recorded(), "");
}

// The names of codes 0 to 32, written out here on their own, so that a misspelt name, two names
// swapped in either column or a code added shows. Which of them a run can end with, and their
// explanations, the documentation check of the codes keeps together (check_status_docs.sh).
TEST(StatusNames, EveryNameInBothLanguages) {
    struct Expected {
        const char* english;
        const char* italian;
    } expected[] = {
        {"OK", "OK"},
        {"USER CANCEL", "interruzione utente"},
        {"USER EXIT", "chiusura utente"},
        {"GENERIC ERROR", "errore generico"},
        {"BAD FORMAT", "formato non valido"},
        {"TIMEOUT", "errore di timeout"},
        {"OUT OF RANGE", "valore eccessivo"},
        {"NOT IN CRADLE", "non nell'alloggiamento"},
        {"ITEM NOT FOUND", "elemento non trovato"},
        {"OUT OF MEMORY", "memoria esaurita"},
        {"CANNOT OPEN DEVICE", "errore apertura dispositivo"},
        {"DEVICE ERROR", "errore di dispositivo"},
        {"CANNOT REQUEST BUS", "errore richiesta bus"},
        {"CANNOT RELEASE BUS", "errore rilascio bus"},
        {"CANNOT INIT LINE", "errore inizializzazione linea"},
        {"CANNOT OPEN LINE", "errore apertura linea"},
        {"CANNOT SET PROTOCOL", "errore impostazione protocollo"},
        {"CANNOT START PROTOCOL", "errore avvio protocollo"},
        {"CANNOT CLOSE PROTOCOL", "errore chiusura protocollo"},
        {"CANNOT CLOSE LINE", "errore chiusura linea"},
        {"CANNOT READ", "errore di lettura"},
        {"CANNOT WRITE", "errore di scrittura"},
        {"RECEIVE QUEUE FULL", "coda di ricezione piena"},
        {"BAD TRANSMISSION", "trasmissione non valida"},
        {"FILE NOT FOUND", "file non trovato"},
        {"DIRECTORY NOT FOUND", "directory non trovata"},
        {"CANNOT CREATE DIRECTORY", "errore creazione directory"},
        {"CANNOT ACCESS DIRECTORY", "errore accesso directory"},
        {"CANNOT OPEN FILE", "errore apertura file"},
        {"CANNOT CLOSE FILE", "errore chiusura file"},
        {"CANNOT ACCESS FILE", "errore accesso file"},
        {"CANNOT WRITE FILE", "errore scrittura file"},
        {"CANNOT READ FILE", "errore lettura file"},
    };
    // This is an assertion, not an expectation, because the loop indexes statusNames by this
    // table's length: a mismatch ends the test here, before rows beyond the known codes are read.
    ASSERT_EQ(static_cast<size_t>(StatusCodeCount), std::size(expected));
    for (size_t code = 0; code < std::size(expected); ++code) {
        SCOPED_TRACE(code);
        // A row's position is its code, so the third row, "USER EXIT", must be found at code 2 in
        // both languages.
        EXPECT_STREQ(statusNames[English][code], expected[code].english);
        EXPECT_STREQ(statusNames[Italian][code], expected[code].italian);
    }
    // The codes the program raises, by the names it gives them.
    EXPECT_STREQ(statusNames[English][StatusOk], "OK");
    // The loop uses plain numbers and would not notice an enumerator with the wrong value. "USER
    // EXIT" stands only in row 2, so with the table right this line passes only if StatusUserExit
    // is 2.
    EXPECT_STREQ(statusNames[English][StatusUserExit], "USER EXIT");
    EXPECT_STREQ(statusNames[English][StatusOutOfRange], "OUT OF RANGE");
    EXPECT_STREQ(statusNames[English][StatusCannotOpenFile], "CANNOT OPEN FILE");
    EXPECT_STREQ(statusNames[English][StatusCannotCloseFile], "CANNOT CLOSE FILE");
    EXPECT_STREQ(statusNames[English][StatusCannotAccessFile], "CANNOT ACCESS FILE");
    EXPECT_STREQ(statusNames[English][StatusCannotWriteFile], "CANNOT WRITE FILE");
    EXPECT_STREQ(statusNames[English][StatusCannotReadFile], "CANNOT READ FILE");
}

// Each test gets a new fake platform, since an error code or a description ending set by one test
// would otherwise change what the next one reads.
class SystemText : public ::testing::Test {
protected:
    void SetUp() override { resetFakePlatform(); }
};

// fakeDescription(5) is "Injected fault 5". The second row shows that the control character \x01
// is stripped along with blanks and line breaks, the last that a letter at the end stays:
// "Injected fault 5s".
TEST_F(SystemText, TrailingLineBreaksAndBlanksAreStripped) {
    struct Case {
        const char* ending;
        std::string expected;
    } cases[] = {
        {"\r\n", fakeDescription(5)},
        {" \t \r\n\x01", fakeDescription(5)},
        {"", fakeDescription(5)},
        {"s", fakeDescription(5) + "s"},
    };
    for (const Case& c : cases) {
        fakePlatform().lastError = 5;
        fakePlatform().descriptionEnding = c.ending;
        char text[256];
        ASSERT_TRUE(getSystemErrorText(text, sizeof text));
        EXPECT_EQ(std::string(text), c.expected);
    }
}

TEST_F(SystemText, NoDescriptionOrNoRoomIsFalse) {
    char text[256];
    fakePlatform().lastError = 0;
    EXPECT_FALSE(getSystemErrorText(text, sizeof text));
    fakePlatform().lastError = 5;
    // The room must hold the description before its ending is stripped: 16 characters, 2 for the
    // line break and 1 for the terminator make 19. So 18 is refused, although the stripped text
    // would need only 17.
    size_t needed = fakeDescription(5).size() + 2 + 1;  // with "\r\n" and the terminator
    EXPECT_FALSE(getSystemErrorText(text, needed - 1));
    EXPECT_TRUE(getSystemErrorText(text, needed));
}

TEST_F(SystemText, AppendsDescriptionInParenthesesOrAFullStop) {
    char message[1544] = "Error opening file 'a'";
    fakePlatform().lastError = 2;
    EXPECT_TRUE(appendSystemErrorText(message, sizeof message));
    EXPECT_EQ(std::string(message), "Error opening file 'a' (" + fakeDescription(2) + ").");

    // This message already ends in a full stop. Without a description one more is added whatever
    // the message ends with, so a message must be passed without its stop to end in just one.
    char accessing[1544] = "Error accessing file 'a'.";
    fakePlatform().lastError = 0;
    EXPECT_FALSE(appendSystemErrorText(accessing, sizeof accessing));
    EXPECT_STREQ(accessing, "Error accessing file 'a'..");
}

// The result tells whether the system had a description, not whether anything is left of it: this
// one is stripped to nothing, yet the parentheses are added.
TEST_F(SystemText, BlankDescriptionStillCountsAsFound) {
    fakePlatform().lastError = 5;
    fakePlatform().wholeDescription = " \r\n \t";
    char message[64] = "Error reading file 'a'";
    EXPECT_TRUE(appendSystemErrorText(message, sizeof message));
    EXPECT_STREQ(message, "Error reading file 'a' ().");
}

TEST_F(SystemText, ResultAlwaysFitsTheCapacity) {
    fakePlatform().lastError = 7;
    const std::string description = fakeDescription(7);
    // Sweep the capacity around the point where the description stops fitting.
    for (size_t capacity = 5; capacity < 80; ++capacity) {
        // Capacity 5 gives an empty start, 9 gives four characters, and from 10 on it is five. At
        // least five bytes are thus left after the start, and the unsigned subtraction in the last
        // check cannot wrap around.
        std::string start(capacity >= 10 ? 5 : capacity - 5, 'm');
        char buffer[96];
        // The buffer is longer than the largest capacity, 79, so buffer[capacity] is a byte of its
        // own that must still be '#' after the call.
        memset(buffer, '#', sizeof buffer);
        memcpy(buffer, start.c_str(), start.size() + 1);
        bool added = appendSystemErrorText(buffer, capacity);
        size_t length = strlen(buffer);
        EXPECT_LT(length, capacity) << capacity;
        EXPECT_EQ(buffer[capacity], '#') << "wrote past the capacity " << capacity;
        std::string expected = added ? start + " (" + description + ")." : start + ".";
        EXPECT_EQ(std::string(buffer), expected);
        // The description is kept whenever it fits with its terminator in the room left.
        EXPECT_EQ(added, capacity - start.size() - 4 >= description.size() + 3) << capacity;
    }
}

}  // namespace
