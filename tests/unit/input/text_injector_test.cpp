/*
 * Tests TextInjector::inject. It brings a target application forward, puts a transcript on the
 * pasteboard marked as concealed, posts a paste keystroke, and later restores what the pasteboard
 * held before. Every later step runs from the fake main queue, so the tests move time with
 * queue.advance() and check the pasteboard and the posted keys at each moment. The return value
 * says whether a paste keystroke will follow or the text is only left on the clipboard.
 */
#include "FakeKeyEvents.h"
#include "FakeMainQueue.h"
#include "FakePasteboard.h"
#include "FakeWorkspace.h"
#include "input/TextInjector.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class TextInjectorTest : public testing::Test {
protected:
    // Built for each call from the fixture's fakes, so state carries over between inject calls in
    // one test.
    TextInjector::Services services() { return {queue, pasteboard, workspace, keys}; }

    test::FakeMainQueue queue;
    test::FakePasteboard pasteboard;
    test::FakeWorkspace workspace;
    test::FakeKeyEvents keys;
    const RunningApplication editor{4242, "Gedit", "gedit", 0x1200007};
};

TEST_F(TextInjectorTest, TimelineActivatePasteKeystrokeRestore) {
    pasteboard.setString("earlier text");
    TextInjector::inject("hello world", editor, services());

    // Activation happens inside the call.
    ASSERT_EQ(workspace.activations.size(), 1u);
    EXPECT_EQ(workspace.activations[0], editor);

    // The transcript is marked for clipboard managers as a secret; what is restored is not.
    struct Step {
        double at;
        const char* pasteboard;
        bool concealed;
        size_t posted;
    };
    // The transcript replaces the pasteboard at 0.25 s, the keystroke is posted at 0.30 s, and the
    // saved text returns at 1.10 s; the row just before each of these checks that nothing happens
    // early.
    const Step timeline[] = {
        {0.0, "earlier text", false, 0},  {0.249, "earlier text", false, 0},
        {0.25, "hello world", true, 0},   {0.299, "hello world", true, 0},
        {0.30, "hello world", true, 1},   {1.099, "hello world", true, 1},
        {1.10, "earlier text", false, 1},
    };
    for (const Step& step : timeline) {
        // advance takes a delta, so each step moves from the current fake time to its absolute
        // time at.
        queue.advance(step.at - queue.now());
        SCOPED_TRACE(step.at);
        EXPECT_EQ(pasteboard.string(), QString(step.pasteboard));
        EXPECT_EQ(pasteboard.concealed, step.concealed);
        EXPECT_EQ(keys.posted.size(), step.posted);
    }
    // The keystroke is V with Ctrl and nothing else.
    EXPECT_EQ(keys.posted[0].key, KEY_V);
    EXPECT_EQ(keys.posted[0].modifiers, Modifier::ctrl);
    // No work is left queued after the restore.
    EXPECT_EQ(queue.scheduledCount(), 0);
}

TEST_F(TextInjectorTest, EmptyPasteboardKeepsTheTranscript) {
    TextInjector::inject("transcript", editor, services());
    queue.advance(5);
    EXPECT_EQ(pasteboard.string(), QString("transcript"));
    // Only the transcript write happened, because an empty pasteboard has nothing to restore.
    EXPECT_EQ(pasteboard.writes, 1) << "nothing restored";
}

TEST_F(TextInjectorTest, ImageOnlyPasteboardIsReplacedAndNotRestored) {
    PasteboardItem image;
    // A pasteboard holding only image data has no text to save, so after the paste its items are
    // gone.
    image.dataByType.insert("image/png", QByteArray("\x89PNG", 4));
    pasteboard.writeItems({image});
    TextInjector::inject("transcript", editor, services());
    queue.advance(5);
    EXPECT_TRUE(pasteboard.items.isEmpty());
    EXPECT_EQ(pasteboard.string(), QString("transcript"));
}

TEST_F(TextInjectorTest, NoTargetMeansNoActivationButStillPastes) {
    pasteboard.setString("earlier");
    TextInjector::inject("hi", std::nullopt, services());
    // 0.3 s covers both the transcript write and the keystroke.
    queue.advance(0.3);
    EXPECT_TRUE(workspace.activations.empty());
    EXPECT_EQ(keys.posted.size(), 1u);
    queue.advance(1);
    EXPECT_EQ(pasteboard.string(), QString("earlier"));
}

TEST_F(TextInjectorTest, RefusedActivationAndKeystrokeStillRestoreTheClipboard) {
    workspace.activationFails = true;
    keys.postFails = true;
    pasteboard.setString("earlier");
    TextInjector::inject("hi", editor, services());
    // A failed activation and a failed keystroke do not stop the schedule.
    queue.advance(0.3);
    EXPECT_EQ(pasteboard.string(), QString("hi"));
    // At 1.1 s the restore still runs.
    queue.advance(0.8);
    EXPECT_EQ(pasteboard.string(), QString("earlier"));
}

TEST_F(TextInjectorTest, OverlappingPassesRestoreInScheduleOrder) {
    pasteboard.setString("original");
    TextInjector::inject("first", editor, services());
    // The second pass saves the first transcript as its original, then writes its own at 0.75 s
    // and posts at 0.8 s.
    queue.advance(0.5); // the first transcript is on the pasteboard now
    TextInjector::inject("second", editor, services());
    queue.advance(0.6); // 1.1 s: the first pass restores what it saved
    EXPECT_EQ(pasteboard.string(), QString("original"));
    queue.advance(0.5); // 1.6 s: the second pass restores what it saved, the first transcript
    EXPECT_EQ(pasteboard.string(), QString("first"));
    EXPECT_EQ(keys.posted.size(), 2u);
}

} // namespace

namespace {

TEST_F(TextInjectorTest, TerminalsGetTheirOwnPasteKeystroke) {
    struct Row {
        RunningApplication target;
        int key;
        Modifiers modifiers;
        bool primary; // the text is in the primary selection too
    };
    const Row rows[] = {
        {{7, "Lxterminal", "lxterminal", 0x2a00004},
         KEY_V,
         Modifier::ctrl | Modifier::shift,
         false},
        {{8, "XTerm", "xterm", 0x2c00022}, KEY_INSERT, Modifier::shift, true},
        {{9, "URxvt", "urxvt", 0x2e00009}, KEY_INSERT, Modifier::shift, true},
        {editor, KEY_V, Modifier::ctrl, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target.bundleIdentifier.toStdString());
        keys.posted.clear();
        pasteboard.primary.reset();
        // Reset for each row, so the restore and primary-selection checks see only this row's
        // injection.
        pasteboard.setString("earlier");
        ASSERT_EQ(TextInjector::inject("ls -l", row.target, services()),
                  TextInjector::Delivery::pasting);
        queue.advance(0.3);
        ASSERT_EQ(keys.posted.size(), 1u);
        EXPECT_EQ(keys.posted[0].key, row.key);
        EXPECT_EQ(keys.posted[0].modifiers, row.modifiers);
        EXPECT_EQ(pasteboard.string(), QString("ls -l"));
        // Only Shift+Insert targets also get the text in the primary selection.
        EXPECT_EQ(pasteboard.primary, row.primary ? std::optional<QString>("ls -l") : std::nullopt);
        queue.advance(1);
        EXPECT_EQ(pasteboard.string(), QString("earlier")) << "the clipboard is restored";
    }
}

TEST_F(TextInjectorTest, WithoutKeyInjectionTheTextStaysOnTheClipboard) {
    // With mayPost false the fake refuses key posting, so inject returns copiedOnly.
    keys.mayPost = false;
    pasteboard.setString("earlier");
    EXPECT_EQ(TextInjector::inject("transcript", editor, services()),
              TextInjector::Delivery::copiedOnly);
    // On the clipboard at once, for the user to paste (kept out of clipboard histories); the
    // target still comes forward.
    EXPECT_EQ(pasteboard.string(), QString("transcript"));
    EXPECT_TRUE(pasteboard.concealed);
    EXPECT_EQ(workspace.activations.size(), 1u);
    queue.advance(5);
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_EQ(pasteboard.string(), QString("transcript")) << "never restored";
    // Nothing is scheduled, neither a keystroke nor a restore.
    EXPECT_EQ(queue.scheduledCount(), 0);
    EXPECT_EQ(keys.postingPreparations, 1) << "posting is set up for the next paste";
}

} // namespace
