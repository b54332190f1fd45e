// Renders the floating panels to PNG files, or runs an idle pill for a while and
// reports the CPU time it took.
#include "FakeMainQueue.h"
#include "FakePasteboard.h"
#include "MainWindowGallery.h"
#include "ModelSettingsGallery.h"
#include "OnboardingGallery.h"
#include "ScreenshotPickerGallery.h"
#include "models/ModelPreferences.h"
#include "pill/HistoryWindowController.h"
#include "pill/ImagePreviewPanel.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/qt/QtScreens.h"
#include "ui/Animator.h"
#include "ui/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace quorvane;

namespace {

// Draws panels at their frames onto a desktop-like backdrop around them.
QImage compose(const QList<ui::FloatingPanel*>& panels) {
    // panels must not be empty, because front() is read before the loop. bounds starts at the
    // first frame and grows to the union of all frames.
    Rect bounds = panels.front()->frame();
    for (auto* p : panels) {
        const Rect f = p->frame();
        const double x0 = std::min(bounds.minX(), f.minX());
        const double y0 = std::min(bounds.minY(), f.minY());
        const double x1 = std::max(bounds.maxX(), f.maxX());
        const double y1 = std::max(bounds.maxY(), f.maxY());
        // For example, frames (0,0,100,40) and (20,50,200,300) give x0=0, y0=0, x1=220 and y1=350,
        // so bounds becomes (0,0,220,350).
        bounds = {x0, y0, x1 - x0, y1 - y0};
    }
    const double margin = 24;
    const double scale = 2; // twice the points, to see the details
    // With a margin of 24 and a scale of 2, a 300x40 union gives a canvas of (300+48)*2 by
    // (40+48)*2, which is 696x176.
    QImage canvas(int((bounds.width + 2 * margin) * scale),
                  int((bounds.height + 2 * margin) * scale), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    QLinearGradient backdrop(0, 0, canvas.width(), canvas.height());
    backdrop.setColorAt(0, QColor(70, 110, 160));
    backdrop.setColorAt(1, QColor(225, 215, 200));
    painter.fillRect(canvas.rect(), backdrop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (auto* p : panels) {
        const Rect f = p->frame();
        const QPixmap pixels = p->grab();
        // Qt's y grows downwards: the top of the canvas is the highest frame edge.
        const QRectF target((f.x - bounds.x + margin) * scale,
                            (bounds.maxY() - f.maxY() + margin) * scale, f.width * scale,
                            f.height * scale);
        // Each panel is drawn at its own alpha, so a panel that is still fading in shows up
        // translucent.
        painter.setOpacity(p->alpha());
        painter.drawPixmap(target, pixels, QRectF(pixels.rect()));
    }
    return canvas;
}

// Composes the panels and writes the result to dir/name, printing the path on success and the
// reason on stderr when the write fails.
bool save(const QString& dir, const QString& name, const QList<ui::FloatingPanel*>& panels) {
    const QString path = QDir(dir).filePath(name);
    if (!compose(panels).save(path)) {
        std::fprintf(stderr, "quorvane-ui-gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QImage sampleScreenshot() {
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(40, 60, 120));
    sky.setColorAt(1, QColor(240, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(200, 150, 1200, 700), 30, 30);
    return image;
}

// Creates outDir, then drives one pill through its states on a fake queue with instant animation,
// saving after each change. It then renders the history panel and hands saveTo to the model
// settings and screenshot picker galleries. It returns 0 only if every save succeeded, and 1 if
// the folder cannot be made or any write fails.
int renderGallery(const QString& outDir) {
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "quorvane-ui-gallery: cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    QtScreens screens;
    test::FakeMainQueue queue;
    const ui::Animator animator(ui::Animator::Instant);
    PillWindowController pill(queue, screens, animator, ModelPreferences::defaultModel());
    pill.show();
    ui::FloatingPanel* panel = pill.window();
    QApplication::processEvents();
    bool ok = true;
    pill.setIdle();
    ok &= save(outDir, "pill-1-idle.png", {panel});
    pill.setRecording();
    queue.advance(0.13); // one waveform step
    ok &= save(outDir, "pill-2-recording.png", {panel});
    pill.updateTranscription(
        "so the plan for Thursday is to meet the team at nine and go through the quarterly "
        "numbers before lunch");
    queue.advance(0.13);
    ok &= save(outDir, "pill-2-recording-long.png", {panel});
    pill.setProcessing();
    ok &= save(outDir, "pill-3-processing.png", {panel});
    pill.setSuccess("So the plan for Thursday is to meet the team at nine and go through the "
                    "quarterly numbers before lunch.");
    ok &= save(outDir, "pill-4-success-long.png", {panel});
    pill.setSuccess("Hello world.");
    ok &= save(outDir, "pill-4-success-short.png", {panel});
    pill.showError("Microphone access denied");
    ok &= save(outDir, "pill-5-error.png", {panel});
    pill.showNotice("No previous chats yet");
    ok &= save(outDir, "pill-6-notice.png", {panel});

    // The pill is set idle again so the shot shows only the two open buttons; both are closed
    // afterwards so the preview shot starts from a plain pill.
    pill.setIdle();
    pill.setHistoryOpen(true);
    pill.setScreenshotPickerOpen(true);
    ok &= save(outDir, "pill-7-buttons-open.png", {panel});
    pill.setHistoryOpen(false);
    pill.setScreenshotPickerOpen(false);

    pill.showScreenshotPreview(sampleScreenshot());
    QApplication::processEvents();
    // previewPanel may be null, and then the preview shot is skipped without counting as a
    // failure.
    if (ui::FloatingPanel* preview = pill.previewPanel())
        ok &= save(outDir, "pill-8-preview.png", {panel, preview});

    test::FakePasteboard pasteboard;
    HistoryWindowController history(queue, screens, pasteboard);
    const QStringList finished = {
        "Remind me to call the dentist tomorrow morning.",
        "Ship it.",
        "The quick brown fox jumps over the lazy dog, twice, and then sits down.",
        "Meeting notes: budget approved, hiring paused until March.",
        "Thanks, that works for me.",
        "Can you send the slides before the call?",
        "Buy milk, eggs, flour and a new kettle.",
        "Let's move the release to Friday so QA has two more days.",
        "Sounds good!",
    };
    // Nine finished lines go in first, then one live line, which the file name
    // history-live-and-nine describes.
    for (const auto& text : finished)
        history.finalizeLive(text);
    history.updateLive("and this is the sentence I am dictating right now while the");
    pill.setRecording();
    // The pill is put into recording and the history is placed from the pill's current frame
    // before it opens, so both appear together in the shot.
    history.updatePosition(pill.currentFrame());
    history.open();
    QApplication::processEvents();
    ok &= save(outDir, "history-live-and-nine.png", {panel, history.panel()});
    history.close();
    // saveTo binds outDir, so the other galleries pass only a file name and the panels.
    const auto saveTo = [&](const QString& name, const QList<ui::FloatingPanel*>& panels) {
        return save(outDir, name, panels);
    };
    ok &= renderModelSettingsGallery(saveTo);
    ok &= renderScreenshotPickerGallery(saveTo);
    return ok ? 0 : 1;
}

// Returns the CPU time used by the whole process, across all of its threads, in seconds.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Uses the real Qt main queue and the default animator, unlike the render path, so the pill
// animates as it does in use. It waits one second, then starts both the CPU and wall clocks, and
// after the given number of seconds prints the CPU share; for example, 0.02 s of CPU over 10 s
// prints 0.2000 %.
int runIdle(double seconds) {
    QtScreens screens;
    QtMainQueue queue;
    const ui::Animator animator;
    PillWindowController pill(queue, screens, animator, ModelPreferences::defaultModel());
    pill.show();
    // Let the fade-in finish, then measure.
    double startCpu = 0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, [&] {
        startCpu = cpuSeconds();
        wall.start();
        // The calls are nested so the measured span starts only after the one-second wait. The
        // lambdas capture locals by reference; those locals stay alive because exec() blocks in
        // this frame until quit().
        QTimer::singleShot(int(seconds * 1000), [&] {
            const double used = cpuSeconds() - startCpu;
            const double elapsed = double(wall.elapsed()) / 1000.0;
            std::printf("idle %.1f s: cpu %.4f s = %.4f %%\n", elapsed, used,
                        100.0 * used / elapsed);
            QApplication::quit();
        });
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform unless the caller chose one, so the program runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Decided from argc before QApplication is created, because QT_SCALE_FACTOR has to be set
    // before the application starts.
    const bool rendering = argc == 2;
    if (rendering)
        qputenv("QT_SCALE_FACTOR", "2"); // pictures at twice the points, drawn sharp
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args[1] == "--idle")
        return runIdle(args[2].toDouble());
    // Exactly one argument that does not start with '-' is taken as OUT_DIR; anything else prints
    // the usage and exits with 2.
    if (args.size() != 2 || args[1].startsWith("-")) {
        std::fprintf(stderr, "usage: quorvane-ui-gallery OUT_DIR | --idle SECONDS\n");
        return 2;
    }
    const int pills = renderGallery(args[1]);
    const bool windows = renderMainWindowGallery(args[1]);
    // All three galleries run even if one of them fails. The exit code is pills (0 or 1) when both
    // window galleries succeed, and 1 otherwise.
    return renderOnboardingGallery(args[1]) && windows ? pills : 1;
}
