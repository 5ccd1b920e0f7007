// The confirmation, the event handler's mapping and the key drain, with scripted keys.
#include "cli/console_safeguards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_text.h"
#include "fake_platform.h"
#include "platform/platform.h"
#include "split/cancel_flags.h"
#include "stdout_capture.h"

namespace {

// What action prints, and its result in *result.
template <typename Result, typename Action>
std::string printedBy(Result* result, Action action) {
    StdoutCapture capture;
    *result = action();
    return capture.finish();
}

class ConsoleSafeguards : public ::testing::Test {
protected:
    void SetUp() override {
        resetFakePlatform();
        cancelRequestedByUser.store(false);
        cancelRequested.store(false);
    }
};

TEST_F(ConsoleSafeguards, ConfirmationTakesOnlyYOrN) {
    struct Case {
        std::deque<int> keys;
        bool answer;
        std::string printed;
        size_t keysLeft;
    } cases[] = {
        {{'y'}, true, Question + "Y\n", 0},
        {{'Y'}, true, Question + "Y\n", 0},
        {{'n'}, false, Question + "N\n", 0},
        {{'N', 'y'}, false, Question + "N\n", 1},
        // Ignored: other letters, digits, Enter, Ctrl+C, Esc, and extended keys whose second
        // code would otherwise read as an answer.
        {{'a', '7', 13, 10, 3, 27, 0, 'y', 0, 'n', 'q', 'n'}, false, Question + "N\n", 0},
        {{0, 'n', 0, 'N', 'y'}, true, Question + "Y\n", 0},
        // A key announced by 224 is two ordinary codes.
        {{224, 72, 'y'}, true, Question + "Y\n", 0},
    };
    for (const Case& c : cases) {
        fakePlatform().keys = c.keys;
        bool answer = false;
        EXPECT_EQ(printedBy(&answer, confirmSplit), c.printed);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(fakePlatform().keys.size(), c.keysLeft);
    }
}

// Keys typed before the question is shown are thrown away, once, before it is printed: they
// never answer it, and the keys typed after it are read as they come.
TEST_F(ConsoleSafeguards, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
    fakePlatform().typeAhead = {'y', 'Y'};
    fakePlatform().keys = {'x', 'n'};
    bool answer = true;
    EXPECT_EQ(printedBy(&answer, confirmSplit), Question + "N\n");
    EXPECT_FALSE(answer);
    EXPECT_EQ(fakePlatform().inputDiscards, 1);
}

// The prompt and the drain each open one key window of their own, in which every key read and
// test is made.
TEST_F(ConsoleSafeguards, ThePromptAndTheDrainReadInOneWindowEach) {
    fakePlatform().keys = {'a', 0, 'y', 'q', 'y'};
    bool answer = false;
    printedBy(&answer, confirmSplit);
    EXPECT_TRUE(answer);
    EXPECT_FALSE(fakePlatform().keyWindowOpen) << "the prompt left its window open";
    drainKeyboard();
    EXPECT_TRUE(fakePlatform().keys.empty());
    EXPECT_FALSE(fakePlatform().keyWindowOpen) << "the drain left its window open";
    EXPECT_EQ(fakePlatform().keyWindowsOpened, (std::vector<std::string>{"prompt", "drain"}));
    EXPECT_EQ(fakePlatform().keyWindowMisuses, 0) << "a key read or test outside a window";

    fakePlatform().keys = {};
    printedBy(&answer, confirmSplit);
    EXPECT_FALSE(fakePlatform().keyWindowOpen) << "the prompt without a console left its window open";
    EXPECT_EQ(fakePlatform().keyWindowMisuses, 0);
}

TEST_F(ConsoleSafeguards, NoConsoleStopsThePromptAtOnce) {
    fakePlatform().keys = {'x', 0};  // the console goes away in the middle of an extended key
    bool answer = true;
    EXPECT_EQ(printedBy(&answer, confirmSplit),
              Question + "\nERROR: No console to confirm the split; use /F to split without confirmation.\n");
    EXPECT_FALSE(answer);
}

TEST_F(ConsoleSafeguards, EventsBecomeCancelRequests) {
    struct Case {
        unsigned long event;
        bool byUser;
    } cases[] = {{CTRL_C_EVENT, true},
                 {CTRL_BREAK_EVENT, true},
                 {CTRL_CLOSE_EVENT, true},
                 {CTRL_LOGOFF_EVENT, false},
                 {CTRL_SHUTDOWN_EVENT, false},
                 {3, false},
                 {99, false}};
    for (const Case& c : cases) {
        cancelRequestedByUser.store(false);
        cancelRequested.store(false);
        EXPECT_TRUE(onConsoleEvent(c.event));
        EXPECT_EQ(cancelRequestedByUser.load(), c.byUser) << c.event;
        EXPECT_EQ(cancelRequested.load(), !c.byUser) << c.event;
    }
}

TEST_F(ConsoleSafeguards, StagesAroundTheSplit) {
    SplitOptions options{};
    options.force = 1;
    fakePlatform().keys = {'n'};
    bool proceeds = false;
    auto preSplit = [&] { return runPreSplitStage(options); };
    EXPECT_EQ(printedBy(&proceeds, preSplit), "") << "with /F nothing of the prompt is shown";
    EXPECT_TRUE(proceeds);
    EXPECT_EQ(fakePlatform().eventHandler, &onConsoleEvent);

    fakePlatform().keys = {'a', 0, 'y', 'b'};
    runPostSplitStage();
    EXPECT_EQ(fakePlatform().eventHandler, nullptr);
    EXPECT_TRUE(fakePlatform().keys.empty()) << "the keys typed meanwhile are discarded";

    options.force = 0;
    fakePlatform().keys = {'n'};
    EXPECT_EQ(printedBy(&proceeds, preSplit), Question + "N\n\nExecution not confirmed.\n");
    EXPECT_FALSE(proceeds);
    EXPECT_EQ(fakePlatform().handlerChanges, 2) << "no handler for a split that does not happen";

    fakePlatform().keys = {'y'};
    fakePlatform().consoleRefusesHandler = true;
    EXPECT_EQ(printedBy(&proceeds, preSplit), Question + "Y\n\nERROR: Error initing console.\n");
    EXPECT_FALSE(proceeds);
}

}  // namespace
