// Finding the 18 newest screenshots in a busy folder against the least any finder must do:
// decode just those 18 at thumbnail size. One run measures both, interleaved, and prints
// their ratio; then each runs once in a child process of its own for its peak memory.
//
//   screenshot_scan_bench [ROUNDS]      (default 7 rounds; the median of each is compared)
//
// The folder: 500 files, of which 40 are 1920x1080 screenshots (20 PNG, 20 JPEG, with
// different modification times), the rest other pictures, documents and a few folders.
#include "screenshots/ScreenshotDiscovery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;
namespace sd = quorvane::ScreenshotDiscovery;

namespace {

void setAge(const QString& path, int seconds) {
    const time_t t = time_t(1767225600 - seconds);
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

QImage desktopPicture(int i) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 150, 180));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 110, 80));
    painter.fillRect(image.rect(), g);
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(18);
    painter.setFont(font);
    for (int line = 0; line < 40; ++line)
        painter.drawText(120, 100 + line * 22,
                         QStringLiteral("line %1 of window %2: some text a screenshot would hold")
                             .arg(line)
                             .arg(i));
    return image;
}

// Returns the paths of the 18 newest screenshots (the ones the scan must return).
QStringList makeFolder(const QString& dir) {
    QStringList newest;
    int age = 0;
    for (int i = 0; i < 40; ++i) {
        const bool png = i % 2 == 0;
        const QString path = dir + QStringLiteral("/Screenshot from 2026-01-%1 %2.%3")
                                       .arg(i / 2 + 1, 2, 10, QChar('0'))
                                       .arg(i)
                                       .arg(png ? "png" : "jpg");
        desktopPicture(i).save(path, png ? "PNG" : "JPG", png ? -1 : 90);
        setAge(path, age += 60);
        if (i < 18)
            newest << path;
    }
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::gray);
    for (int i = 0; i < 460; ++i) {
        QString path;
        switch (i % 5) {
        case 0:
            path = dir + QStringLiteral("/photo-%1.jpg").arg(i);
            small.save(path, "JPG");
            break;
        case 1:
            path = dir + QStringLiteral("/notes-%1.txt").arg(i);
            QFile(path).open(QIODevice::WriteOnly);
            break;
        case 2:
            path = dir + QStringLiteral("/report-%1.pdf").arg(i);
            if (QFile f(path); f.open(QIODevice::WriteOnly))
                f.write(QByteArray(4096, 'x'));
            break;
        case 3:
            path = dir + QStringLiteral("/Screenshot notes %1.txt").arg(i); // a name, no picture
            QFile(path).open(QIODevice::WriteOnly);
            break;
        default:
            path = dir + QStringLiteral("/folder-%1").arg(i);
            QDir().mkpath(path);
            break;
        }
        setAge(path, i); // newer than every screenshot
    }
    return newest;
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs work once in a child process; its peak resident memory in MiB (-1 on failure).
double peakMiB(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the made-up screenshots draw text
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    std::printf("making the folder (500 files, 40 screenshots of 1920x1080)...\n");
    const QStringList newest = makeFolder(dir.path());

    size_t found = 0;
    auto scan = [&] { found = sd::loadRecentScreenshots({dir.path()}, 18).size(); };
    auto limit = [&] {
        for (const QString& path : newest)
            (void)sd::decodeImage(path, sd::thumbnailMaxPixelSize);
    };
    auto nothing = [] {};

    scan(); // warm the page cache for both
    limit();
    std::vector<double> scanTimes, limitTimes;
    for (int r = 0; r < rounds; ++r) {
        scanTimes.push_back(secondsOf(scan));
        limitTimes.push_back(secondsOf(limit));
    }
    const double s = median(scanTimes);
    const double l = median(limitTimes);
    std::printf("scan of the folder -> %zu thumbnails: %.1f ms (median of %d)\n", found, s * 1e3,
                rounds);
    std::printf("limit, decode only those 18 at thumbnail size: %.1f ms (median of %d)\n", l * 1e3,
                rounds);
    std::printf("ratio scan / limit: %.3f (goal: at most 1.2)\n", s / l);
    const double base = peakMiB(nothing);
    const double scanPeak = peakMiB(scan);
    const double limitPeak = peakMiB(limit);
    std::printf("peak memory: scan %.1f MiB, limit %.1f MiB, an idle child %.1f MiB\n", scanPeak,
                limitPeak, base);
    return found == 18 ? 0 : 1;
}
