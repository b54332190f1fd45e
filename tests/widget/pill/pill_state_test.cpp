// The pill's states: what each shows, and the timed returns to idle.
#include "PillFixture.h"
#include "pill/MicButton.h"
#include "ui/Colors.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

using namespace quorvane;
using test::colorNear;
using Truncation = ui::TextLabel::Truncation;

namespace {

// n copies of c, 'x' by default; the state tables compare against exact strings built the same
// way.
QString chars(int n, QChar c = 'x') {
    return QString(n, c);
}

} // namespace

// One row of the state table: the action that leaves recording, then everything the pill should
// show in the state it reaches.
struct StateCase {
    const char* name;
    std::function<void(PillWindowController&)> enter; // from a recording pill
    PillState state;
    QString text;
    QColor color;
    ui::FontStyle font;
    Truncation truncation;
    double width;
    QColor mic;
    bool waveform;
};

class PillStates : public test::PillFixture, public ::testing::WithParamInterface<StateCase> {};

// Every row starts from a shown, recording pill. The "recording" row's enter does nothing, so it
// checks recording itself.
TEST_P(PillStates, ShowTheirTextColourFontWidthAndMicColour) {
    const auto& c = GetParam();
    pill->show();
    pill->setRecording();
    c.enter(*pill);
    EXPECT_EQ(pill->state(), c.state);
    const ui::TextLabel* label = pill->textLabel();
    EXPECT_EQ(label->text(), c.text);
    EXPECT_TRUE(colorNear(label->color(), c.color));
    EXPECT_EQ(label->fontStyle(), c.font);
    EXPECT_EQ(label->truncation(), c.truncation);
    EXPECT_NEAR(pill->currentFrame().width, c.width, 1e-9);
    EXPECT_TRUE(colorNear(pill->micButton()->backgroundColor(), c.mic));
    EXPECT_EQ(pill->micButton()->isRecording(), c.state == PillState::recording);
    EXPECT_EQ(pill->isWaveformRunning(), c.waveform);
    // The waveform runs on exactly one repeating timer in the queue; every other state leaves
    // none.
    EXPECT_EQ(queue.activeRepeatingCount(), c.waveform ? 1 : 0);
    for (auto* bar : pill->waveformBars())
        EXPECT_DOUBLE_EQ(bar->viewAlpha(), c.waveform ? 1.0 : 0.0);
}

// Shared by the idle, recording, processing, error and transcript rows.
const ui::FontStyle medium13 = ui::FontStyle::system(13, QFont::Medium);

// Widths follow the width rule. noticeLong has 100 characters, 100 × 7.2 + 90 = 810, which is
// capped at 580. transcript shows its 60 characters whole, with head truncation: 60 × 7.2 + 90 =
// 522.
INSTANTIATE_TEST_SUITE_P(
    Table, PillStates,
    ::testing::Values(
        StateCase{"idle", [](auto& p) { p.setIdle(); }, PillState::idle,
                  "Click mic or Super+Space", ui::colors::white(0.4), medium13, Truncation::tail, 280,
                  ui::colors::accent(), false},
        StateCase{"recording", [](auto&) {}, PillState::recording, "Listening...",
                  ui::colors::white(), medium13, Truncation::head, 380, ui::colors::systemRed(),
                  true},
        // Processing and error keep the recording's font, truncation and width.
        StateCase{"processing", [](auto& p) { p.setProcessing(); }, PillState::processing,
                  "Processing...", ui::colors::white(), medium13, Truncation::head, 380,
                  ui::colors::systemOrange(), false},
        StateCase{"error", [](auto& p) { p.showError("Microphone access denied"); },
                  PillState::error, "Microphone access denied", ui::colors::systemYellow(),
                  medium13, Truncation::head, 380, ui::colors::systemYellow(), false},
        StateCase{"successShort", [](auto& p) { p.setSuccess("Hello"); }, PillState::success,
                  "Pasted: Hello", ui::colors::systemGreen(),
                  ui::FontStyle::system(12.5, QFont::Normal), Truncation::tail, 380,
                  ui::colors::systemGreen(), false},
        // "Pasted: " + 52 + "..." = 63 characters: 63 x 7.2 + 90.
        StateCase{"successLong", [](auto& p) { p.setSuccess(chars(60)); }, PillState::success,
                  "Pasted: " + chars(52) + "...", ui::colors::systemGreen(),
                  ui::FontStyle::system(12.5, QFont::Normal), Truncation::tail, 543.6,
                  ui::colors::systemGreen(), false},
        StateCase{"copied", [](auto& p) { p.setCopied(); }, PillState::success,
                  "Copied. Press Ctrl+V to paste.", ui::colors::systemGreen(),
                  ui::FontStyle::system(12.5, QFont::Medium), Truncation::tail, 380,
                  ui::colors::systemGreen(), false},
        StateCase{"notice", [](auto& p) { p.showNotice("No previous chats yet"); },
                  PillState::notice, "No previous chats yet", ui::rgb(0.655, 0.545, 0.98),
                  ui::FontStyle::system(12.5, QFont::Medium), Truncation::tail, 380,
                  ui::colors::accent(), false},
        StateCase{"noticeLong", [](auto& p) { p.showNotice(chars(100)); }, PillState::notice,
                  chars(100), ui::rgb(0.655, 0.545, 0.98),
                  ui::FontStyle::system(12.5, QFont::Medium), Truncation::tail, 580,
                  ui::colors::accent(), false},
        StateCase{"transcript", [](auto& p) { p.updateTranscription(chars(60)); },
                  PillState::recording, chars(60), ui::colors::white(), medium13,
                  Truncation::head, 60 * 7.2 + 90, ui::colors::systemRed(), true},
        StateCase{"emptyTranscript",
                  [](auto& p) {
                      // A 60-character transcript first widens the pill to 522.
                      p.updateTranscription(chars(60));
                      // An empty transcript goes back to "Listening..." and width 380, while the
                      // state stays recording.
                      p.updateTranscription("");
                  },
                  PillState::recording, "Listening...", ui::colors::white(), medium13,
                  Truncation::head, 380, ui::colors::systemRed(), true},
        StateCase{"transcriptWhileProcessing",
                  [](auto& p) {
                      // Once processing, transcription updates are ignored: the text, width and
                      // mic colour stay those of processing.
                      p.setProcessing();
                      p.updateTranscription(chars(60));
                  },
                  PillState::processing, "Processing...", ui::colors::white(), medium13,
                  Truncation::head, 380, ui::colors::systemOrange(), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortenCase {
    int length;
    QString shown;
};

class SuccessShortening : public test::PillFixture,
                          public ::testing::WithParamInterface<ShortenCase> {};

// 55 characters are kept whole, while 56 and 57 both become the first 52 plus "...", 55 characters
// in all.
TEST_P(SuccessShortening, At56CharactersTheTextBecomes52PlusDots) {
    pill->setSuccess(chars(GetParam().length));
    EXPECT_EQ(pill->textLabel()->text(), "Pasted: " + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, SuccessShortening,
                         ::testing::Values(ShortenCase{55, chars(55)},
                                           ShortenCase{56, chars(52) + "..."},
                                           ShortenCase{57, chars(52) + "..."}));

// The cut counts characters, not UTF-16 units. 55 two-unit characters (110 units) stay whole, and
// 56 become the first 52 characters, which is emoji.left(104) in units, plus "...".
TEST(SuccessText, CountsCharactersNotCodeUnits) {
    // 55 emoji (two UTF-16 units each) are 55 characters: shown whole.
    QString emoji;
    for (int i = 0; i < 55; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(PillWindowController::shortenedSuccessText(emoji), emoji);
    const QString more = emoji + QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(PillWindowController::shortenedSuccessText(more), emoji.left(104) + "...");
}

// delay is how many seconds, from entering, the state lasts before the automatic return to idle.
struct ReturnCase {
    const char* name;
    std::function<void(PillWindowController&)> enter;
    PillState state;
    double delay;
};

class PillReturns : public test::PillFixture, public ::testing::WithParamInterface<ReturnCase> {};

// Advancing to delay - 0.01 must leave the state in place; the last 0.01 reaches the delay exactly
// and idles the pill. Idle then means the default text, width 280, alpha 0.7 and no timer left
// scheduled.
TEST_P(PillReturns, TimedStatesReturnToIdleOnTime) {
    const auto& c = GetParam();
    c.enter(*pill);
    queue.advance(c.delay - 0.01);
    EXPECT_EQ(pill->state(), c.state);
    queue.advance(0.01);
    EXPECT_EQ(pill->state(), PillState::idle);
    EXPECT_EQ(pill->textLabel()->text(), "Click mic or Super+Space");
    EXPECT_NEAR(pill->currentFrame().width, 280, 1e-9);
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 0.7);
    EXPECT_EQ(queue.scheduledCount(), 0);
}

// Each timed state has its own delay: success 2.5 s, copied 4.0 s, error 3.5 s, notice 1.8 s.
INSTANTIATE_TEST_SUITE_P(
    Table, PillReturns,
    ::testing::Values(
        ReturnCase{"success", [](auto& p) { p.setSuccess("hi"); }, PillState::success, 2.5},
        ReturnCase{"copied", [](auto& p) { p.setCopied(); }, PillState::success, 4.0},
        ReturnCase{"error", [](auto& p) { p.showError("oops"); }, PillState::error, 3.5},
        ReturnCase{"notice", [](auto& p) { p.showNotice("note"); }, PillState::notice, 1.8}),
    [](const auto& info) { return std::string(info.param.name); });

using PillTimers = test::PillFixture;

// The first success's timer is due at 2.5 s, while the second's would be at 4.5 s. At 2.5 s the
// state is still a success, so the older timer idles the pill.
TEST_F(PillTimers, AnOlderSuccessTimerCutsANewerSuccessShort) {
    pill->setSuccess("first");
    queue.advance(2.0);
    pill->setSuccess("second");
    queue.advance(0.5); // 2.5 s after the first
    EXPECT_EQ(pill->state(), PillState::idle);
}

// The success timer falls due at 2.5 s, while the pill is recording, and is ignored. The error
// timer falls due 3.5 s after the error, while processing, and is ignored too.
TEST_F(PillTimers, ATimerDoesNothingOnceTheStateKindHasChanged) {
    pill->setSuccess("pasted");
    queue.advance(1.0);
    pill->setRecording();
    queue.advance(5.0);
    EXPECT_EQ(pill->state(), PillState::recording);
    pill->showError("failed");
    queue.advance(1.0);
    pill->setProcessing();
    queue.advance(5.0);
    EXPECT_EQ(pill->state(), PillState::processing);
}

// 30 ticks of 0.13 s each. Bars sit at x = 44, 50, 56, 62 with width 3 and height between 4 and
// 20, centred on y 22, half the pill's height of 44.
TEST_F(PillTimers, WaveformRunsOnlyWhileRecordingWithCentredBarsOf4To20Points) {
    EXPECT_EQ(queue.activeRepeatingCount(), 0);
    pill->setRecording();
    ASSERT_EQ(queue.activeRepeatingCount(), 1);
    for (int tick = 0; tick < 30; ++tick) {
        queue.advance(0.13);
        for (int i = 0; i < 4; ++i) {
            const Rect bar = ui::viewFrame(pill->waveformBars()[i]);
            EXPECT_NEAR(bar.x, 44 + 6 * i, 1e-9);
            EXPECT_EQ(bar.width, 3);
            EXPECT_GE(bar.height, 4);
            EXPECT_LE(bar.height, 20);
            EXPECT_NEAR(bar.midY(), 22, 1e-9);
        }
    }
    // Starting again while already recording keeps the repeating-timer count at one.
    pill->setRecording(); // a second start replaces the timer
    EXPECT_EQ(queue.activeRepeatingCount(), 1);
    pill->setSuccess("done");
    EXPECT_EQ(queue.activeRepeatingCount(), 0);
    EXPECT_FALSE(pill->isWaveformRunning());
}

TEST_F(PillTimers, RecordingFlashesTheBorderAndShowsFully) {
    pill->setIdle();
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 0.7);
    // The border goes from the accent at 0.6 to the resting colour, linearly over 0.6 s.
    std::vector<QColor> borders;
    double flashSeconds = 0;
    // The hook catches only the animation keyed "flash" that has a step. It samples the step at t
    // = 0 and t = 0.5 and records the border colour each time, so the interpolation can be checked
    // without running time.
    animator.onInstantAnimation = [&](const QByteArray& key, double seconds, ui::Easing easing,
                                      const std::function<void(double)>& step) {
        if (key != "flash" || !step)
            return;
        flashSeconds = seconds;
        EXPECT_EQ(easing, ui::Easing::linear);
        for (double t : {0.0, 0.5}) {
            step(t);
            borders.push_back(pill->backgroundView()->borderColor());
        }
    };
    pill->setRecording();
    // The hook captures locals by reference, so it is cleared before any later animation could
    // call it.
    animator.onInstantAnimation = nullptr;
    EXPECT_DOUBLE_EQ(flashSeconds, 0.6);
    ASSERT_EQ(borders.size(), 2u);
    EXPECT_TRUE(colorNear(borders[0], ui::colors::accent(0.6)));
    // Halfway through, the border is the linear mix of the accent at 0.6 and the resting white at
    // 0.08.
    EXPECT_TRUE(colorNear(
        borders[1], ui::Animator::lerp(ui::colors::accent(0.6), ui::colors::white(0.08), 0.5)));
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 1.0);
    // The flash ends on the resting border colour.
    EXPECT_TRUE(colorNear(pill->backgroundView()->borderColor(), ui::colors::white(0.08)));
    EXPECT_TRUE(colorNear(pill->backgroundView()->fillColor(), ui::colors::panelDark(0.82)));
    // The corner radius of 22 is half the 44-point height.
    EXPECT_DOUBLE_EQ(pill->backgroundView()->cornerRadius(), 22);
}

// Hiding sets alpha to 0, and restoring brings back the alpha of the current state: 0.7 when idle,
// 1.0 when processing.
TEST_F(PillTimers, ScreenshotHidingRestoresTheAlphaOfTheState) {
    pill->hideForScreenshot();
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 0.0);
    pill->restoreAfterScreenshot();
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 0.7);
    pill->setProcessing();
    pill->hideForScreenshot();
    pill->restoreAfterScreenshot();
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 1.0);
}
