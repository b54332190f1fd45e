// The status line: live text, results cut to length, messages, and the timed return to
// the ready text that a newer message cancels.
#include "MainWindowFixture.h"
#include "ui/Colors.h"

using namespace quorvane;
namespace c = quorvane::ui::colors;

namespace {

class MainWindowStatusTest : public test::MainWindowFixture {};

// The text the timed return sets, which differs from the idle text the window starts with.
const QString kReady = QStringLiteral("Ready - press Super+Space to start dictating");

} // namespace

TEST_F(MainWindowStatusTest, StartsWithTheIdleTextNamingTheLinuxHotkey) {
    // The idle text starts at white 0.42, while the timed ready text uses 0.38.
    EXPECT_EQ(status(), "Ready - press Super+Space to dictate");
    EXPECT_TRUE(test::sameColor(statusColor(), c::white(0.42)));
}

TEST_F(MainWindowStatusTest, ResultsLongerThan74CharactersKeepTheirFirst71) {
    struct Row {
        int length;
        QString shown;
    };
    const QString text = QString("abcdefghij").repeated(10);
    // The text is 100 characters long; 75 or more are cut to 71 plus three dots, 74 characters in
    // all, and 74 or fewer are shown whole.
    const Row rows[] = {
        {100, text.left(71) + "..."},
        {75, text.left(71) + "..."},
        {74, text.left(74)},
        {1, "a"},
    };
    for (const Row& row : rows) {
        window->showResult(text.left(row.length));
        EXPECT_EQ(status(), "Pasted: " + row.shown) << row.length;
        EXPECT_TRUE(test::sameColor(statusColor(), c::systemGreen()));
    }
    // Characters, not UTF-16 units: 75 emoji are cut after 71 of them.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    window->showResult(face.repeated(75));
    EXPECT_EQ(status(), "Pasted: " + face.repeated(71) + "...");
}

TEST_F(MainWindowStatusTest, AResultReturnsToReadyAfterFourSeconds) {
    window->showResult("hello there");
    // At 3.9 s the result still shows; the ready text comes at exactly 4 s.
    queue.advance(3.9);
    EXPECT_EQ(status(), "Pasted: hello there");
    queue.advance(0.1);
    EXPECT_EQ(status(), kReady);
    EXPECT_TRUE(test::sameColor(statusColor(), c::white(0.38)));
}

TEST_F(MainWindowStatusTest, ANewerChangeIsNotCutShortByAnOlderTimer) {
    window->showResult("first");
    queue.advance(3.0);
    window->updateTranscription("still talking");
    // The result's reset falls due at 4 s, 1 s after the live text replaced it, and it must leave
    // the live text alone.
    queue.advance(1.5); // past the first result's reset
    EXPECT_EQ(status(), "still talking");
    EXPECT_TRUE(test::sameColor(statusColor(), c::white(0.68)));
    queue.advance(30);
    EXPECT_EQ(status(), "still talking") << "live text has no timer of its own";

    window->showError("first error");
    queue.advance(3.0);
    window->showError("second error");
    // The second error came at 3 s; at 4 s the first error's timer fires and must not clear it,
    // and the second's falls due at 7 s.
    queue.advance(1.0); // the first error's reset time
    EXPECT_EQ(status(), "second error");
    EXPECT_TRUE(test::sameColor(statusColor(), c::systemYellow()));
    queue.advance(3.0); // four seconds after the second
    EXPECT_EQ(status(), kReady);
}

TEST_F(MainWindowStatusTest, EmptyResultAndEmptyLiveText) {
    // Empty live text shows the listening text instead of an empty line.
    window->updateTranscription("");
    EXPECT_EQ(status(), "Listening...");
    // An empty result skips the four-second wait.
    window->showResult("");
    EXPECT_EQ(status(), kReady) << "at once";
    EXPECT_TRUE(test::sameColor(statusColor(), c::white(0.38)));
    const int generation = window->statusGeneration();
    window->showResult("later");
    // Each shown result raises the generation by exactly one.
    EXPECT_EQ(window->statusGeneration(), generation + 1);
}
