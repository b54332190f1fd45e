// The shared UI helpers: the coordinate conversion, character counting and the
// text label's cut.
#include "PillFixture.h"
#include "ui/Characters.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

using namespace quorvane;
using test::rectNear;

// The space is built from the primary screen's Qt rect, 1920 x 1080 at x 1280. Program coordinates
// have y growing upward from that screen's bottom edge, and Qt's y grows downward from its top.
TEST(CoordinateSpace, FlipsAroundThePrimaryScreensBottomEdge) {
    // A primary screen of 1920 x 1080 to the right of another one.
    const CoordinateSpace space(QRect(1280, 0, 1920, 1080));
    // x shifts by the screen's origin, 0 + 1280. y is 1080 minus the rect's bottom 0 minus its
    // height 50, which gives 1030.
    EXPECT_EQ(space.toQt(Rect{0, 0, 100, 50}), QRectF(1280, 1030, 100, 50));
    EXPECT_EQ(space.toQt(Point{10, 1080}), QPointF(1290, 0));
    // The left screen maps back to x 0 - 1280 = -1280 and y 1080 - 100 - 1024 = -44. rectNear
    // allows for floating-point error instead of demanding exact equality.
    EXPECT_TRUE(rectNear(space.fromQt(QRectF(0, 100, 1280, 1024)), {-1280, -44, 1280, 1024}));
    const Rect r{12.5, 48, 543.6, 44};
    // A round trip with fractional values must return the same rect.
    EXPECT_TRUE(rectNear(space.fromQt(space.toQt(r)), r));
    // childToQt flips within a parent of the given height. Here 44 - 6 - 32 = 6, so a vertically
    // centred child keeps its y.
    EXPECT_EQ(CoordinateSpace::childToQt({6, 6, 32, 32}, 44), QRectF(6, 6, 32, 32));
    // Worked: 160 - 24.5 - 5 = 130.5.
    EXPECT_EQ(CoordinateSpace::childToQt({14, 24.5, 5, 5}, 160), QRectF(14, 130.5, 5, 5));
}

TEST(CoordinateSpace, RoundsEdgesSoNeighboursStillMeet) {
    // Edges are rounded rather than sizes. The left 0.4 becomes 0, the top 0.6 becomes 1, the
    // right 10.6 becomes 11 and the bottom 10.6 becomes 11, giving width 11 and height 10.
    EXPECT_EQ(CoordinateSpace::rounded(QRectF(0.4, 0.6, 10.2, 10)), QRect(0, 1, 11, 10));
}

TEST(CoordinateSpace, AMovementDownInQtIsAMovementDownInTheProgram) {
    // x keeps its sign and only y is negated.
    EXPECT_EQ(CoordinateSpace::deltaFromQt(QPointF(3, 4)), (Point{3, -4}));
    EXPECT_EQ(CoordinateSpace::deltaFromQt(QPointF(-2, -5)), (Point{-2, 5}));
}

TEST(Characters, CountsAndCutsWholeCharacters) {
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // two code points
    const QString text = "ab" + flag + "e\u0301z";
    // The five characters are a, b, the two-code-point flag string, e with the combining acute
    // U+0301, and z.
    EXPECT_EQ(ui::characterCount(text), 5);
    // A prefix of three characters ends right after the flag string without splitting it.
    EXPECT_EQ(ui::characterPrefix(text, 3), "ab" + flag);
    // A count past the text's length returns the whole text, and a count of zero returns an empty
    // string.
    EXPECT_EQ(ui::characterPrefix(text, 9), text);
    EXPECT_EQ(ui::characterPrefix(text, 0), "");
}

TEST(TextLabel, CutsAtTheHeadOrTheTailToFitItsWidth) {
    ui::TextLabel label;
    label.resize(120, 22);
    label.setText("the beginning of a sentence that goes on until the very end");
    label.setTruncation(ui::TextLabel::Truncation::tail);
    // Tail truncation keeps the beginning and ends with the ellipsis U+2026.
    EXPECT_TRUE(label.displayedText().startsWith("the beg"));
    EXPECT_TRUE(label.displayedText().endsWith(QChar(0x2026)));
    label.setTruncation(ui::TextLabel::Truncation::head);
    EXPECT_TRUE(label.displayedText().startsWith(QChar(0x2026)));
    EXPECT_TRUE(label.displayedText().endsWith("very end"));
    label.setText("fits");
    // Text that fits is shown unchanged, even with head truncation still set.
    EXPECT_EQ(label.displayedText(), "fits");
}
