// Real pointer clicks on the real program under Xvfb and openbox, at the places the windows
// draw their buttons: "Show Floating Pill" in the main window, a "Grant" of the onboarding and a
// "Download" of the model settings panel. Each click must reach its button and do its work; a
// press that lands on a background instead (the main window's starts a window move) fails here.
#include "CompletedOnboarding.h"
#include "LoopbackHttpServer.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "Scripts.h"
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "models/ModelCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Runs xdotool; its standard output, trimmed; empty when it failed.
QString xdo(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A window's place and size on the screen, as xdotool reads them.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

std::optional<Geometry> geometryOf(const QString& window) {
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QString text = xdo({"getwindowgeometry", window});
    const auto p = position.match(text);
    const auto s = size.match(text);
    if (!p.hasMatch() || !s.hasMatch())
        return std::nullopt;
    return Geometry{p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(),
                    s.captured(2).toInt()};
}

// The mapped window of the program titled `title` with this size; empty when none is mapped.
QString windowOfSize(const QString& title, int width, int height) {
    for (const QString& id : xdo({"search", "--onlyvisible", "--name", "^" + title + "$"})
                                 .split('\n', Qt::SkipEmptyParts)) {
        const auto g = geometryOf(id);
        if (g && g->width == width && g->height == height)
            return id;
    }
    return {};
}

// The pause between a window's map and its entrance animations' end (under a second).
void letAnimationsEnd() {
    test::waitUntil([] { return false; }, 900);
}

class RealClicks : public test::ReturningUserSession {
protected:
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
    void start() {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }
    // Starts the program as a returning user and waits for its main window and pill.
    void startWithMainWindow() {
        start();
        ASSERT_TRUE(test::waitUntil([&] { return !mainWindow().isEmpty(); }, 10000))
            << "the main window did not appear";
        ASSERT_TRUE(test::waitUntil([&] { return !pill().isEmpty(); }, 5000)) << "no pill";
        letAnimationsEnd();
    }
    QString mainWindow() { return windowOfSize("Quorvane", 760, 650); }
    QString pill() { return windowOfSize("Quorvane", 280, 44); }
    // A point of a window given in its own Qt coordinates (xdotool's own geometry of a framed
    // window counts the frame twice, so the pointer goes there relative to the window).
    bool clickIn(const QString& window, int x, int y) {
        return test::xdotool({"mousemove", "--sync", "--window", window, QString::number(x),
                              QString::number(y)}) &&
               test::xdotool({"click", "1"});
    }

    QProcess app;
};

} // namespace

TEST_F(RealClicks, ShowFloatingPillBringsThePillBackAndTheWindowStays) {
    startWithMainWindow();
    const QString window = mainWindow();
    const QString pillWindow = pill();
    const auto home = geometryOf(pillWindow);
    ASSERT_TRUE(home);

    // The user drags the pill up and away from its place.
    const int grabX = home->x + 140, grabY = home->y + 22;
    ASSERT_TRUE(test::xdotool(
        {"mousemove", "--sync", QString::number(grabX), QString::number(grabY), "mousedown", "1"}));
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(test::xdotool({"mousemove", "--sync", QString::number(grabX - 30 * step),
                                   QString::number(grabY - 50 * step)}));
    ASSERT_TRUE(test::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(test::waitUntil([&] { return geometryOf(pillWindow)->y < home->y - 200; }, 3000))
        << "the pill did not follow the drag";

    // "Show Floating Pill": (20, 8, 186, 34) in the box at (452, 18) of the ready card at
    // (28, 398), y from the window's bottom.
    const auto before = geometryOf(window);
    ASSERT_TRUE(before);
    ASSERT_TRUE(clickIn(window, 28 + 452 + 20 + 93, 650 - (398 + 18 + 8 + 17)));
    EXPECT_TRUE(test::waitUntil([&] { return geometryOf(pillWindow) == home; }, 3000))
        << "the pill is not back at its place";

    // A press on the background would have started a window move that follows the pointer.
    ASSERT_TRUE(test::xdotool({"mousemove", "--sync", "40", "40"}));
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(geometryOf(window), before) << "the main window moved";
}

TEST_F(RealClicks, AnOnboardingGrantOpensTheSettingsProgram) {
    // A first run without a sound server: the microphone row offers "Grant", which opens the
    // sound settings; the only one found is a stand-in pavucontrol that says it ran.
    env = test::windowedProgramEnvironment(home.path(), runtime.path());
    QString config = env.value("XDG_CONFIG_HOME", home.path() + "/.config");
    QFile::remove(config + "/Quorvane/Quorvane.conf"); // a first run
    ASSERT_FALSE(QFile::exists(config + "/Quorvane/Quorvane.conf"));
    env.insert("PULSE_SERVER", "unix:" + runtime.path() + "/no-such-pulse");
    const QString bin = home.path() + "/bin";
    const QString marker = home.path() + "/pavucontrol-ran";
    test::writeScript(bin + "/pavucontrol", "#!/bin/sh\necho \"$@\" > '" + marker + "'\n");
    env.insert("PATH", bin + ":" + env.value("PATH"));
    start();
    QString onboarding;
    ASSERT_TRUE(test::waitUntil(
        [&] { return !(onboarding = windowOfSize("Quorvane", 520, 600)).isEmpty(); }, 10000))
        << "the onboarding did not appear";
    letAnimationsEnd();

    // From the build folder the first page offers the move: "Not Now" (170, 90, 180, 28), then
    // "Get Started" (150, 90, 220, 46), y from the window's bottom.
    ASSERT_TRUE(clickIn(onboarding, 170 + 90, 600 - (90 + 14)));
    letAnimationsEnd();
    ASSERT_TRUE(clickIn(onboarding, 150 + 110, 600 - (90 + 23)));
    letAnimationsEnd();
    // The microphone row's "Grant": (344, 210, 66, 24) in the card at (44, 174).
    ASSERT_TRUE(clickIn(onboarding, 44 + 344 + 33, 600 - (174 + 210 + 12)));
    // The stand-in's shell makes the file before it writes the line: wait for the line.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(marker).size() > 0; }, 5000))
        << "the Grant click opened no settings program";
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll().trimmed(), "--tab=4");
}

TEST_F(RealClicks, AModelPanelDownloadAsksTheModelHub) {
    test::LoopbackHttpServer hub;
    env.insert("QUORVANE_MODEL_HUB", hub.baseURL());
    // The first model of the list's first four rows that is downloaded from the hub.
    const QList<STTModel>& models = quickModelChoices();
    int rowIndex = -1;
    for (int i = 0; i < 4 && i < models.size(); ++i) {
        if (models[i].downloadURL() && models[i].fileName()) {
            rowIndex = i;
            break;
        }
    }
    ASSERT_GE(rowIndex, 0) << "no downloadable model in the list's first rows";
    const QString file = *models[rowIndex].fileName();
    startWithMainWindow();

    // "Manage": (450, 33, 92, 30) in the model card at (28, 66).
    ASSERT_TRUE(clickIn(mainWindow(), 28 + 450 + 46, 650 - (66 + 33 + 15)));
    QString panel;
    ASSERT_TRUE(test::waitUntil(
        [&] { return !(panel = windowOfSize("Quorvane models", 412, 448)).isEmpty(); }, 5000))
        << "the model panel did not open";
    test::waitUntil([] { return false; }, 300);
    // The row's button: the list's top at 49 in the panel, rows 70 apart, the button 19 below a
    // row's top, 72 x 24, 282 from the row's left, the list 16 from the panel's left.
    ASSERT_TRUE(clickIn(panel, 16 + 282 + 36, 49 + 70 * rowIndex + 19 + 12));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const QString& request : hub.requests())
                if (request.endsWith("/" + file))
                    return true;
            return false;
        },
        5000))
        << "no request for " << file.toStdString()
        << "; requests: " << hub.requests().join(", ").toStdString();
}
