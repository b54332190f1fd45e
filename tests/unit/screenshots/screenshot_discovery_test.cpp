// Finding screenshots in real folders: names, extensions, dates and order, what is skipped
// without being opened, bounded decoding, and the limit with damaged files replaced.
#include "platform/ProcessRunner.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "screenshots/ScreenshotDiscovery.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

using namespace quorvane;
namespace sd = quorvane::ScreenshotDiscovery;

namespace {

// Writes a small picture at `path` whose modification time is `seconds` after 2024-01-01.
void writeImage(const QString& path, qint64 seconds, QSize size = {64, 48},
                const char* format = nullptr, QColor color = Qt::red) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
    const qint64 t = 1704067200 + seconds;
    struct timeval times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

void setDate(const QString& path, qint64 seconds) {
    const qint64 t = 1704067200 + seconds;
    struct timeval times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

QStringList names(const std::vector<sd::Candidate>& candidates) {
    QStringList out;
    for (const auto& c : candidates)
        out << QFile::decodeName(c.path).section(QLatin1Char('/'), -1);
    return out;
}

QStringList names(const std::vector<RecentDesktopImage>& images) {
    QStringList out;
    for (const auto& i : images)
        out << i.url.fileName();
    return out;
}

// The order in which the folder lists its entries.
QStringList listingOrder(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted))
        out << name;
    return out;
}

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of nothing but a signature and a header claiming width x height, then a tiny, broken
// data chunk and the end.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        b[0] = char(v >> 24);
        b[1] = char(v >> 16);
        b[2] = char(v >> 8);
        b[3] = char(v);
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type, 4) + data;
        return be32(quint32(data.size())) + body + be32(crc32Of(body));
    };
    QByteArray ihdr = be32(width) + be32(height);
    ihdr += char(8); // bit depth
    ihdr += char(6); // RGBA
    ihdr += QByteArray(3, 0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) + chunk("IEND", {});
}

// A GIF of nothing but a header: a logical screen of screen pixels, a two-colour palette and
// one frame of frame pixels whose data is a clear code and the end.
QByteArray gifHeaderOnly(QSize screen, QSize frame) {
    auto le16 = [](int v) {
        QByteArray b(2, 0);
        b[0] = char(v & 0xFF);
        b[1] = char(v >> 8);
        return b;
    };
    return QByteArray("GIF89a") + le16(screen.width()) + le16(screen.height()) +
           QByteArray("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF,", 10) + le16(0) + le16(0) +
           le16(frame.width()) + le16(frame.height()) + QByteArray("\x00\x02\x02\x44\x01\x00;", 7);
}
} // namespace

TEST(ScreenshotNames, MarkersAndExtensionsDecideWhatCounts) {
    struct Row {
        const char* name;
        bool accepted;
    };
    const Row rows[] = {
        {"Screenshot 2024-05-01 at 10.12.33.png", true},
        {"Screen Shot 2020-01-01.JPG", true},
        {"CleanShot 2024-03-02.webp", true},
        {"Clean Shot.heic", true},
        {"shottr_0412.tif", true},
        {"Screenshot.PNG", true},            // extension in any case
        {"SCREENSHOT copy.png", true},       // marker in any case
        {"myscreenshots-list.png", true},    // a plain substring test
        {"report.screenshot.png", true},     // the marker before the last extension
        {"Screenshot from 2024.jpeg", true}, // GNOME's name
        {"x screenshot.heif", true},
        {"screenshot.tiff", true},
        {"screenshot.gif", true},
        {"screenshot.bmp", true},
        {"notes.png", false},
        {"Screenshot.pdf", false},
        {"report.png.screenshot", false}, // its extension is not an image extension
        {"Screenshot", false},            // no extension at all
        {"screen-shot.png", false},
        {"screenshot.png.txt", false},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        EXPECT_EQ(sd::hasImageExtension(name) && sd::isScreenshotName(name), row.accepted)
            << row.name;
    }
    EXPECT_FALSE(sd::isScreenshotName("/home/u/Screenshots/notes.png"))
        << "only the file name counts, not its folder";
}

TEST(ScreenshotNames, MimeTypeFollowsTheExtension) {
    const std::pair<const char*, const char*> rows[] = {
        {"a.png", "image/png"},   {"a.JPG", "image/jpeg"},  {"a.jpeg", "image/jpeg"},
        {"a.heic", "image/heic"}, {"a.heif", "image/heif"}, {"a.tif", "image/tiff"},
        {"a.tiff", "image/tiff"}, {"a.gif", "image/gif"},   {"a.webp", "image/webp"},
        {"a.bmp", "image/bmp"},
    };
    for (const auto& [name, type] : rows)
        EXPECT_EQ(sd::mimeTypeFor(name), QString::fromLatin1(type)) << name;
    EXPECT_EQ(sd::mimeTypeFor("a.pdf"), std::nullopt);
    EXPECT_EQ(sd::mimeTypeFor("png"), std::nullopt);
}

class ScreenshotFolders : public testing::Test {
protected:
    QString desktop() const { return root.path() + "/Desktop"; }
    QString shots() const { return root.path() + "/Pictures/Screenshots"; }
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(desktop()));
        ASSERT_TRUE(QDir().mkpath(shots()));
    }
    QTemporaryDir root;
};

TEST_F(ScreenshotFolders, BothFoldersMergeNewestFirstAndEqualDatesKeepListingOrder) {
    writeImage(desktop() + "/Screenshot old.png", 10);
    writeImage(shots() + "/Screenshot newest.png", 50);
    writeImage(desktop() + "/Screenshot middle.jpg", 30, {64, 48}, "JPG");
    // Enough of them that an unstable sort would shuffle them.
    for (int i = 0; i < 40; ++i)
        writeImage(desktop() + QString("/Screenshot same %1.png").arg(i), 20);
    writeImage(shots() + "/Screenshot same in pictures.png", 20);
    writeImage(desktop() + "/holiday.png", 99); // not a screenshot

    QStringList expected = {"Screenshot newest.png", "Screenshot middle.jpg"};
    for (const QString& name : listingOrder(desktop()))
        if (name.startsWith("Screenshot same"))
            expected << name;
    expected << "Screenshot same in pictures.png"
             << "Screenshot old.png";

    EXPECT_EQ(names(sd::listCandidates({desktop(), shots()})), expected);
    EXPECT_EQ(names(sd::listCandidates({desktop(), desktop() + "/", shots()})), expected)
        << "a folder named twice is listed once";
    EXPECT_TRUE(sd::listCandidates({root.path() + "/missing", QString()}).empty());
}

// A name that is not valid UTF-8 is still a file: its bytes are kept from the listing to the
// decode and the URL, so the newest screenshot is not passed over for an older one.
TEST_F(ScreenshotFolders, NamesThatAreNotUtf8AreKeptAsBytes) {
    writeImage(desktop() + "/Screenshot older.png", 10);
    const QByteArray oddName = QByteArray("Screenshot caf\xe9 \xff.png");
    const QByteArray oddPath = QFile::encodeName(desktop()) + '/' + oddName;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    const int fd = ::open(oddPath.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, png.constData(), size_t(png.size())), png.size());
    ::close(fd);
    const qint64 t = 1704067200 + 50;
    struct timeval times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ASSERT_EQ(::utimes(oddPath.constData(), times), 0);

    const std::vector<sd::Candidate> candidates = sd::listCandidates({desktop()});
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].path, oddPath);
    const std::vector<RecentDesktopImage> found = sd::loadRecentScreenshots({desktop()}, 18);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, oddPath) << "the newest is the one with the odd name";
    EXPECT_EQ(found[0].nativePath(), oddPath);
    EXPECT_EQ(found[0].image.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_TRUE(found[0].url.isValid());
    EXPECT_TRUE(found[0].url.toEncoded().endsWith("/Screenshot%20caf%E9%20%FF.png"))
        << found[0].url.toEncoded().toStdString();
    EXPECT_EQ(sd::readFileBytes(found[0].nativePath(), sd::maxPastedFileBytes), png);
    EXPECT_FALSE(sd::decodeImage(found[0].nativePath(), 0).isNull());
    // What the paste and a drag carry: the file's own bytes and its URL with the name whole.
    const PasteboardItem item = RecentImageThumbnailView::makePasteboardItem(found[0]);
    EXPECT_EQ(item.dataByType.value("image/png"), png);
    ASSERT_TRUE(item.fileURL.has_value());
    EXPECT_EQ(item.fileURL->toEncoded(), found[0].url.toEncoded());
}

TEST_F(ScreenshotFolders, LinksFifosEmptyFilesFoldersAndHiddenFilesAreSkippedWithoutBlocking) {
    writeImage(desktop() + "/Screenshot good.png", 10);
    writeImage(root.path() + "/Screenshot elsewhere.png", 90);
    ASSERT_EQ(::symlink(QFile::encodeName(root.path() + "/Screenshot elsewhere.png").constData(),
                        QFile::encodeName(desktop() + "/Screenshot link.png").constData()),
              0);
    setDate(desktop() + "/Screenshot link.png", 95);
    const QByteArray fifo = QFile::encodeName(desktop() + "/Screenshot fifo.png");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    setDate(desktop() + "/Screenshot fifo.png", 96);
    QFile empty(desktop() + "/Screenshot empty.png");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    setDate(empty.fileName(), 97);
    ASSERT_TRUE(QDir().mkpath(desktop() + "/Screenshot folder.png"));
    writeImage(desktop() + "/Screenshot folder.png/Screenshot inside.png", 98);
    writeImage(desktop() + "/.Screenshot hidden.png", 99);

    // A reader opening the FIFO would wait for a writer for ever: run it aside with a limit.
    struct Seen {
        QStringList found;
        bool fifoDecoded, linkDecoded, fifoRead;
    };
    auto scan = std::async(std::launch::async, [&] {
        return Seen{names(sd::loadRecentScreenshots({desktop()}, 18)),
                    !sd::decodeImage(desktop() + "/Screenshot fifo.png", 220).isNull(),
                    !sd::decodeImage(desktop() + "/Screenshot link.png", 220).isNull(),
                    !sd::readFileBytes(desktop() + "/Screenshot fifo.png", sd::maxPastedFileBytes)
                         .isEmpty()};
    });
    if (scan.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); // lets it go
        scan.wait();
        ::close(writer);
        FAIL() << "the scan blocked on the FIFO";
    }
    const Seen seen = scan.get();
    EXPECT_EQ(names(sd::listCandidates({desktop()})), QStringList{"Screenshot good.png"})
        << "the listing itself leaves them out";
    EXPECT_EQ(seen.found, QStringList{"Screenshot good.png"});
    EXPECT_FALSE(seen.fifoDecoded);
    EXPECT_FALSE(seen.linkDecoded) << "a link is not followed";
    EXPECT_FALSE(seen.fifoRead);
}

TEST_F(ScreenshotFolders, TheNewestEighteenThatDecodeComeBackAndADamagedNewestIsReplaced) {
    for (int i = 0; i < 25; ++i)
        writeImage(desktop() + QString("/Screenshot %1.png").arg(i, 2, 10, QChar('0')), i);
    // The newest is damaged: a PNG name with text inside.
    QFile damaged(desktop() + "/Screenshot 24.png");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("this is not a picture");
    damaged.close();
    setDate(damaged.fileName(), 24);

    const auto images = sd::loadRecentScreenshots({desktop(), shots()}, 18);
    ASSERT_EQ(images.size(), 18u);
    EXPECT_EQ(images.front().url.fileName(), "Screenshot 23.png");
    EXPECT_EQ(images.back().url.fileName(), "Screenshot 06.png");
    for (size_t i = 1; i < images.size(); ++i)
        EXPECT_GT(images[i - 1].sortDate, images[i].sortDate);
    EXPECT_EQ(images.front().sortDate, (1704067200 + 23) * qint64(1000));

    ProcessCancellation cancelled;
    cancelled.cancel();
    EXPECT_TRUE(sd::loadRecentScreenshots({desktop()}, 18, &cancelled).empty());
}

TEST_F(ScreenshotFolders, ThumbnailsAreBoundedAndTurnedUpright) {
    writeImage(desktop() + "/Screenshot wide.png", 3, {1920, 1080});
    writeImage(desktop() + "/Screenshot small.png", 2, {100, 50});
    // A landscape JPEG whose orientation tag says to turn it a quarter: it shows upright.
    QImage landscape(400, 200, QImage::Format_RGB32);
    landscape.fill(Qt::blue);
    QImageWriter writer(desktop() + "/Screenshot turned.jpg", "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(landscape));
    setDate(desktop() + "/Screenshot turned.jpg", 1);

    const auto images = sd::loadRecentScreenshots({desktop()}, 18);
    ASSERT_EQ(names(images), (QStringList{"Screenshot wide.png", "Screenshot small.png",
                                          "Screenshot turned.jpg"}));
    EXPECT_EQ(images[0].image.size(), QSize(220, 124));
    EXPECT_EQ(images[1].image.size(), QSize(100, 50)) << "small pictures are not enlarged";
    EXPECT_EQ(images[2].image.size(), QSize(110, 220));
    EXPECT_EQ(sd::decodeImage(desktop() + "/Screenshot wide.png", 0).size(), QSize(1920, 1080));
}

TEST_F(ScreenshotFolders, ScreenshotsInEachCommonFormatBecomeThumbnails) {
    // PNG and BMP are Qt's own; JPEG, WebP and TIFF come with the image format plugins.
    const std::pair<const char*, const char*> formats[] = {
        {"png", "PNG"}, {"jpg", "JPG"}, {"webp", "WEBP"}, {"tiff", "TIFF"}, {"bmp", "BMP"}};
    int age = 0;
    QStringList expected;
    for (const auto& [extension, format] : formats) {
        const QString name = QString("Screenshot as %1.%2").arg(format, extension);
        writeImage(desktop() + "/" + name, 100 - ++age, {440, 330}, format);
        expected << name;
    }
    const auto images = sd::loadRecentScreenshots({desktop()}, 18);
    ASSERT_EQ(names(images), expected);
    for (const auto& image : images)
        EXPECT_EQ(image.image.size(), QSize(220, 165)) << image.url.fileName().toStdString();
}

TEST_F(ScreenshotFolders, AHeaderClaimingAHugePictureCostsNoLargeAllocation) {
    QFile huge(desktop() + "/Screenshot huge.png");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(pngHeaderOnly(100000, 100000));
    huge.close();
    setDate(huge.fileName(), 5);
    writeImage(desktop() + "/Screenshot fine.png", 1);

    const long before = maxRssKb();
    const auto images = sd::loadRecentScreenshots({desktop()}, 18);
    const long grownKb = maxRssKb() - before;
    EXPECT_EQ(names(images), QStringList{"Screenshot fine.png"});
    EXPECT_LT(grownKb, 64 * 1024) << "the peak grew by " << grownKb << " KiB";
    EXPECT_TRUE(sd::decodeImage(huge.fileName(), 0).isNull());
}

// Past 16.7 megapixels a picture must bring data. Two 55-byte BMPs found by fuzzing: one
// claims 9728 x 8967 pixels, the other 6 pixels by minus 16.7 million rows (a size the reader
// reports but calls invalid); the decoder allocated and filled either before finding the data
// missing. A real picture that large stays, even one compressed as far as PNG can go.
TEST_F(ScreenshotFolders, AHugePictureWithoutItsDataIsRefusedAndAHugeRealOneDecodes) {
    const struct {
        const char* name;
        const char* base64;
    } hostile[] = {
        {"claim", "Qk36AAAAAAAANgAAAAAoAAAAACYAAAcjAAABABgAAAAAAAYAAAAAAAAAAAAA//8AAAABAEEAAw=="},
        {"negative height",
         "Qk36AAAAAAAANgAAAAAoAAAABgAAAAcAAP8BABgAAAAAAAYAAAAAAAAAAAAA//8AAAABAEEAAg=="},
    };
    QImage blank(4200, 4200, QImage::Format_Mono); // 17.6 megapixels, a few KB as PNG
    blank.fill(0);
    const QString png = desktop() + "/Screenshot blank.png";
    ASSERT_TRUE(blank.save(png));
    ASSERT_GT(qint64(blank.width()) * blank.height(), 4096 * QFileInfo(png).size())
        << "the PNG is less compressed than the case this checks";

    for (const auto& c : hostile) {
        QFile bmp(desktop() + "/Screenshot " + c.name + ".bmp");
        ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
        bmp.write(QByteArray::fromBase64(c.base64));
        bmp.close();
        const long before = maxRssKb();
        EXPECT_TRUE(sd::decodeImage(bmp.fileName(), sd::thumbnailMaxPixelSize).isNull()) << c.name;
        EXPECT_TRUE(sd::decodeImage(bmp.fileName(), 0).isNull()) << c.name;
        const long grownKb = maxRssKb() - before;
        EXPECT_LT(grownKb, 32 * 1024) << c.name << ": the peak grew by " << grownKb << " KiB";
    }
    EXPECT_EQ(sd::decodeImage(png, sd::thumbnailMaxPixelSize).size(), QSize(220, 220));

    QFile topDown(desktop() + "/Screenshot top-down.bmp"); // rows stored top-down: 4 x -3
    ASSERT_TRUE(topDown.open(QIODevice::WriteOnly));
    topDown.write(QByteArray::fromBase64(
        "Qk1aAAAAAAAAADYAAAAoAAAABAAAAP3///8BABgAAAAAACQAAAATCwAAEwsAAAAAAAAAAAAAAAD/AAD/AAD/"
        "AAD/AAD/AAD/AAD/AAD/AAD/AAD/AAD/AAD/"));
    topDown.close();
    ASSERT_EQ(QImageReader(topDown.fileName()).size(), QSize(4, -3));
    EXPECT_EQ(sd::decodeImage(topDown.fileName(), 0).size(), QSize(4, 3));
}

TEST_F(ScreenshotFolders, OnlyScreenshotFormatsAreDecodedWhateverTheName) {
    const QByteArray hostileMng = QByteArray::fromBase64(
        "ik1ORw0KGgoAAAANSUhEUgEAAAEAAAAHCAYAAADam2dgAAAACXBIWXMAAA9hAAAPYQGoP6dpAAAAJ0lEQVQYlWP8"
        "////fwYCgIWBgYGBkRFTAlkrEyFTqKuIBd1+sk0CABpfCAynTMmcAAAAAElFTkSuQmCC");
    QFile mng(desktop() + "/Screenshot moving.png");
    ASSERT_TRUE(mng.open(QIODevice::WriteOnly));
    mng.write(hostileMng);
    mng.close();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString ppm = desktop() + "/Screenshot portable.png";
    const QString jpeg = desktop() + "/Screenshot really a jpeg.png";
    ASSERT_TRUE(picture.save(ppm, "ppm"));
    ASSERT_TRUE(picture.save(jpeg, "jpeg"));

    const long before = maxRssKb();
    EXPECT_TRUE(sd::decodeImage(mng.fileName(), sd::thumbnailMaxPixelSize).isNull());
    const long grownKb = maxRssKb() - before;
    EXPECT_LT(grownKb, 32 * 1024) << "the peak grew by " << grownKb << " KiB";
    EXPECT_TRUE(sd::decodeImage(ppm, 0).isNull());
    EXPECT_EQ(sd::decodeImage(jpeg, 0).size(), QSize(40, 30)) << "a screenshot format, misnamed";
}

// A GIF is painted onto its whole logical screen, which the decoder fills first; its reported
// size is only the first frame's. A few bytes claiming a large screen are refused, whatever
// the frame claims, instead of costing seconds and hundreds of megabytes.
TEST_F(ScreenshotFolders, AGifClaimingMorePixelsThanItsBytesCanHoldIsRefusedCheaply) {
    const struct {
        const char* name;
        QSize screen;
        QSize frame;
        bool decodes;
    } cases[] = {
        {"small screen", {64, 48}, {64, 48}, true},
        {"huge screen, tiny frame", {8961, 11521}, {1, 1}, false},
        {"huge screen and frame", {6000, 6000}, {6000, 6000}, false},
        {"tiny screen, huge frame (clipped to the screen)", {1, 1}, {6000, 6000}, true},
        {"screen without a width, a wide frame", {0, 16384}, {6425, 1}, false},
    };
    for (const auto& c : cases) {
        QFile file(desktop() + "/Screenshot " + c.name + ".gif");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gifHeaderOnly(c.screen, c.frame));
        file.close();
        const long before = maxRssKb();
        const QImage thumbnail = sd::decodeImage(file.fileName(), sd::thumbnailMaxPixelSize);
        const QImage full = sd::decodeImage(file.fileName(), 0);
        const long grownKb = maxRssKb() - before;
        EXPECT_EQ(!thumbnail.isNull(), c.decodes) << c.name;
        EXPECT_EQ(!full.isNull(), c.decodes) << c.name;
        EXPECT_LT(grownKb, 32 * 1024) << c.name << ": the peak grew by " << grownKb << " KiB";
    }
}
