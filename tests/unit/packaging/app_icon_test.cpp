#include "ChildProcess.h"
#include "ui/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const int kSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

// How far two renders of the same icon are apart, premultiplied, in 0-255 per channel.
struct Difference {
    double mean = 0;     // over every channel of every pixel
    double farShare = 0; // share of pixels with a channel more than 64 apart
};

Difference difference(QImage a, QImage b) {
    a = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    b = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference d;
    long total = 0, far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int channels[4] = {
                std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))};
            int worst = 0;
            for (int c : channels) {
                total += c;
                worst = std::max(worst, c);
            }
            far += worst > 64;
        }
    }
    const double pixels = double(a.width()) * a.height();
    d.mean = total / (pixels * 4);
    d.farShare = far / pixels;
    return d;
}

// The icons agree when they differ by anti-aliasing only.
bool agree(const Difference& d) {
    return d.mean < 1.5 && d.farShare < 0.01;
}

class AppIconTest : public ::testing::Test {
protected:
    // `svg` rendered by librsvg at side x side pixels.
    QImage rendered(const QByteArray& svg, int side) {
        const QString in = dir.filePath(QStringLiteral("icon-%1.svg").arg(side));
        const QString out = dir.filePath(QStringLiteral("icon-%1.png").arg(side));
        QFile f(in);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(svg) == svg.size());
        f.close();
        // posix_spawn, not QProcess: ThreadSanitizer cannot follow QProcess's start.
        QByteArray output;
        EXPECT_TRUE(test::ChildProcess::run(
            QStringLiteral("rsvg-convert"),
            {QStringLiteral("-w"), QString::number(side), QStringLiteral("-h"),
             QString::number(side), QStringLiteral("-o"), out, in},
            QProcessEnvironment::systemEnvironment().toStringList(), 20000, &output))
            << "rsvg-convert (librsvg2-bin) failed or is missing: " << output.toStdString();
        return QImage(out);
    }

    QTemporaryDir dir;
};

// The scalable icon and the pixel renders are one drawing: librsvg's render of the SVG
// matches our own at every size the install has.
TEST_F(AppIconTest, TheSvgRendersLikeThePngsAtEverySize) {
    const QByteArray svg = ui::appIconSvg();
    for (const int side : kSizes) {
        const QImage png = ui::renderAppIcon(side);
        const QImage fromSvg = rendered(svg, side);
        ASSERT_EQ(fromSvg.size(), QSize(side, side));
        ASSERT_EQ(png.size(), QSize(side, side));
        const Difference d = difference(png, fromSvg);
        EXPECT_TRUE(agree(d)) << side << " px: mean " << d.mean << ", far " << d.farShare;
    }
}

// The comparison sees the microphone: without it, or with the tile alone moved by a few
// units, the SVG no longer matches.
TEST_F(AppIconTest, TheComparisonNoticesAMissingOrMovedMicrophone) {
    const QByteArray svg = ui::appIconSvg();
    const qsizetype start = svg.indexOf("<path");
    ASSERT_GE(start, 0);
    QByteArray withoutMicrophone = svg;
    withoutMicrophone.remove(start, svg.indexOf("/>", start) + 2 - start);
    QByteArray moved = svg;
    moved.replace("<path ", "<path transform=\"translate(3 0)\" ");
    for (const int side : {48, 256}) {
        const QImage png = ui::renderAppIcon(side);
        EXPECT_FALSE(agree(difference(png, rendered(withoutMicrophone, side)))) << side;
        EXPECT_FALSE(agree(difference(png, rendered(moved, side)))) << side;
    }
}

// The icon is a white microphone on an opaque tile with a transparent margin.
TEST_F(AppIconTest, AWhiteMicrophoneOnAnOpaqueTile) {
    const QImage icon = ui::renderAppIcon(128);
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 0) << "the margin";
    EXPECT_EQ(qAlpha(icon.pixel(20, 64)), 255) << "the tile";
    EXPECT_NE(icon.pixel(20, 64), qRgb(255, 255, 255));
    EXPECT_EQ(icon.pixel(64, 45), qRgb(255, 255, 255)) << "the capsule";
    EXPECT_EQ(icon.pixel(64, 92), qRgb(255, 255, 255)) << "the stand";
    EXPECT_NE(icon.pixel(64, 74), qRgb(255, 255, 255)) << "between the capsule and the cup";
    EXPECT_TRUE(ui::renderAppIcon(0).isNull());
}

// The build's icon files as the desktop finds them: a PNG of side x side pixels per size and
// an SVG, one drawing (librsvg's render of the SVG file matches each PNG file), which is the
// white microphone on an opaque tile.
TEST_F(AppIconTest, TheBuiltIconFilesShowTheIconAtEverySize) {
    const QString assets = QStringLiteral(QUORVANE_ASSETS_DIR "/icons");
    QFile svgFile(assets + QStringLiteral("/quorvane.svg"));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgFile.readAll();
    for (const int side : kSizes) {
        const QImage file(assets + QStringLiteral("/%1x%1/quorvane.png").arg(side));
        ASSERT_FALSE(file.isNull()) << side;
        ASSERT_EQ(file.size(), QSize(side, side));
        const Difference d = difference(file, rendered(svg, side));
        EXPECT_TRUE(agree(d)) << side << " px: mean " << d.mean << ", far " << d.farShare;
    }
    const QImage icon(assets + QStringLiteral("/128x128/quorvane.png"));
    ASSERT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 0) << "the margin";
    EXPECT_EQ(qAlpha(icon.pixel(20, 64)), 255) << "the tile";
    EXPECT_NE(icon.pixel(20, 64), qRgb(255, 255, 255));
    EXPECT_EQ(icon.pixel(64, 45), qRgb(255, 255, 255)) << "the capsule";
    EXPECT_EQ(icon.pixel(64, 92), qRgb(255, 255, 255)) << "the stand";
}

} // namespace
