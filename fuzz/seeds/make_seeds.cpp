// Writes the seed corpus of every fuzz target: quorvane_fuzz_seeds FOLDER makes
// FOLDER/<target>/ with a few small valid and nearly valid inputs each. Sound files and
// pictures are made here with libsndfile and Qt, so nothing binary is kept in the tree.
#include "models/ModelCatalog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sndfile.h>
#include <string_view>
#include <vector>

namespace {

// The output folder from the command line; main sets it before any seed is put, and each target
// gets a folder beneath it.
QString root;
int written = 0;

// Makes root/target as needed and writes one seed there; Truncate lets a rerun over the same
// folder replace earlier seeds, and a failed open or short write ends the program with status 1.
void put(const char* target, const QString& name, const QByteArray& bytes) {
    const QString folder = root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "quorvane_fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    ++written;
}

// A short tone in the given container and sample format, through libsndfile's memory I/O.
struct Memory {
    QByteArray bytes;
    // The current position for the callbacks below; a seek may place it past the end of bytes.
    sf_count_t at = 0;
};
sf_count_t memLength(void* m) {
    return static_cast<Memory*>(m)->bytes.size();
}
// SEEK_SET and SEEK_CUR are handled as such, any other whence is taken as relative to the end, and
// the new position is returned.
sf_count_t memSeek(sf_count_t offset, int whence, void* m) {
    auto* mem = static_cast<Memory*>(m);
    mem->at = whence == SEEK_SET   ? offset
              : whence == SEEK_CUR ? mem->at + offset
                                   : mem->bytes.size() + offset;
    return mem->at;
}
// Copies what lies between the position and the end, up to count; a position at or past the end
// gives 0, so reading a 100-byte buffer at 120 clamps -20 to 0.
sf_count_t memRead(void* ptr, sf_count_t count, void* m) {
    auto* mem = static_cast<Memory*>(m);
    const sf_count_t n =
        std::max<sf_count_t>(0, std::min<sf_count_t>(count, mem->bytes.size() - mem->at));
    std::memcpy(ptr, mem->bytes.constData() + mem->at, size_t(n));
    mem->at += n;
    return n;
}
// Writes at the current position, overwriting bytes already there and growing the buffer when the
// write reaches past its end, so data written after a seek back replaces what was there.
sf_count_t memWrite(const void* ptr, sf_count_t count, void* m) {
    auto* mem = static_cast<Memory*>(m);
    if (mem->at + count > mem->bytes.size())
        mem->bytes.resize(mem->at + count);
    std::memcpy(mem->bytes.data() + mem->at, ptr, size_t(count));
    mem->at += count;
    return count;
}
sf_count_t memTell(void* m) {
    return static_cast<Memory*>(m)->at;
}

// Makes an in-memory sound file through libsndfile's virtual I/O with the callbacks above; the
// program exits with status 1 when libsndfile refuses this format, rate and channel count
// together.
QByteArray tone(int format, int rate, int channels, int frames) {
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    Memory mem;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    if (!file) {
        std::fprintf(stderr, "quorvane_fuzz_seeds: libsndfile cannot write format %#x: %s\n",
                     format, sf_strerror(nullptr));
        std::exit(1);
    }
    // Frames are interleaved: 300 frames of 2 channels make 600 floats, with channel c of frame i
    // at index i * channels + c.
    std::vector<float> samples(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] = 0.5f * float(std::sin(i * 0.07 * (c + 1)));
    // Channel c is a sine that advances 0.07 * (c + 1) radians a frame at half amplitude, so the
    // channels differ and no sample reaches full scale.
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return mem.bytes;
}

void audioSeeds() {
    const char* t = "fuzz_audio_file";
    put(t, "mono16k.wav", tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 400));
    put(t, "stereo44k-float.wav", tone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 300));
    put(t, "mono48k.caf", tone(SF_FORMAT_CAF | SF_FORMAT_PCM_16, 48000, 1, 300));
    put(t, "8k-ulaw.aiff", tone(SF_FORMAT_AIFF | SF_FORMAT_ULAW, 8000, 1, 200));
    put(t, "22k.flac", tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, 300));
    put(t, "3ch-24bit.w64", tone(SF_FORMAT_W64 | SF_FORMAT_PCM_24, 32000, 3, 100));
    put(t, "16k.ogg", tone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 16000, 1, 1600));
    put(t, "adpcm.wav", tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 11025, 1, 600));
    // Near misses: a header cut short, a rate outside what is read.
    put(t, "cut.wav", tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 100).left(30));
    put(t, "rate500.wav", tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 500, 1, 50));
}

// A white picture with a blue rectangle at (1, 1) of half its size, encoded in format; an empty
// array comes back when the writer fails, and put then writes an empty seed.
QByteArray picture(const char* format, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(1, 1), size / 2), Qt::blue);
    // Painting ends before the image is encoded, so the rectangle is in the written bytes.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

void imageSeeds() {
    const char* t = "fuzz_thumbnail";
    for (const char* format : {"png", "jpeg", "bmp", "webp", "tiff", "ppm", "xpm"}) {
        // Formats this Qt build cannot write are skipped, so the seed set varies with the image
        // plugins at hand.
        if (!QImageWriter::supportedImageFormats().contains(format))
            continue;
        put(t, QStringLiteral("small.%1").arg(QLatin1String(format)), picture(format, {9, 7}));
        // Larger than a thumbnail, so the scaled decode is taken.
        put(t, QStringLiteral("wide.%1").arg(QLatin1String(format)), picture(format, {300, 40}));
    }
    // A GIF by hand (Qt reads GIF but does not write it): 1x1, one colour.
    put(t, "dot.gif",
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                            "010001000002024401003b"));
    // The same dot on a logical screen of 8961x11521 that the file is far too short to fill.
    put(t, "dot-on-huge-screen.gif",
        QByteArray::fromHex("4749463839610123012d800000000000ffffff21f90401000000002c00000000"
                            "010001000002024401003b"));
}

void nameSeeds() {
    // Each name is the content of its seed, since the target takes its input bytes as the name;
    // the seed files themselves are only numbered.
    const char* t = "fuzz_screenshot_name";
    const char* names[] = {"Screenshot from 2024-05-01 10-00-00.png",
                           "Screen Shot 2023-01-01 at 9.41.12 AM.PNG",
                           "CleanShot 2024-02-02.jpeg",
                           "clean shot.heic",
                           "Shottr 2024.webp",
                           "screenshot.tar.gz",
                           "notes.png",
                           ".Screenshot.png",
                           "Screenshot",
                           "Bildschirmfoto screenshot.tiff",
                           "Screenshot.PnG.bak",
                           "screen\xc3\xa9shot.gif"};
    int i = 0;
    for (const char* name : names)
        put(t, QStringLiteral("name-%1").arg(++i), QByteArray(name));
}

void settingsSeeds() {
    const char* t = "fuzz_settings_file";
    put(t, "general.conf",
        "[General]\nselectedSTTModelID=whisper-base-en-q5\nlaunchAtLogin=true\n");
    put(t, "numbers.conf", "[General]\nlaunchAtLogin=0\nhasCompletedOnboarding=1\n");
    put(t, "quoted.conf",
        "[General]\nselectedSTTModelID=\"apple-en-US-ondevice\"\nx=@Variant(\\0\\0\\0\\x7f)\n");
    put(t, "escapes.conf", "[General]\nkey%20one=\\x00e9t\\u00e9\nlist=a, b, c\n[Other]\nk=v\n");
    put(t, "broken.conf", "[General\nselectedSTTModelID\n=\n");
    // Once written over after a read (the regression test in user_defaults_test).
    put(t, "unreadable-line.conf", "[Gene[General]ral\nselectedSTT\nselecteM");
    put(t, "empty.conf", "");
}

void requestSeeds() {
    // Every line here starts with 'q' (0x71), so the target reads them in pieces of 113 % 16 + 1 =
    // 2 bytes.
    const char* t = "fuzz_instance_request";
    put(t, "toggle", "quorvane1 toggle\n");
    put(t, "select", "quorvane1 select whisper-base-en-q5\n");
    put(t, "paste", "quorvane1 paste-screenshot\n");
    put(t, "partial", "quorvane1 tog");
    put(t, "wrong-prefix", "quorvane2 toggle\n");
    put(t, "empty-command", "quorvane1 \n");
    put(t, "not-utf8", "quorvane1 \xff\xfe\n");
    put(t, "long", "quorvane1 " + QByteArray(300, 'a') + "\n");
}

// Joins the arguments with one NUL between each and none at the end, matching the target's split
// at NUL; an empty argument leaves two NULs in a row, so {"--model", "", "a.wav"} gives
// --model\0\0a.wav.
QByteArray argv(std::initializer_list<const char*> args) {
    QByteArray joined;
    for (const char* arg : args) {
        if (!joined.isEmpty())
            joined += '\0';
        joined += arg;
    }
    return joined;
}

void commandLineSeeds() {
    // The target takes the first piece as the program's name and parses only the rest, so
    // "transcribe" below is that first piece.
    const char* t = "fuzz_command_line";
    const QByteArray lines[] = {
        argv({"toggle"}),
        argv({"--help"}),
        argv({"models"}),
        argv({"select", "whisper-base-en-q5"}),
        argv({"transcribe", "speech.wav"}),
        argv({"transcribe", "--model", "apple-en-US-ondevice", "speech.wav"}),
        argv({"transcribe", "a.wav", "b.wav"}),
        argv({"transcribe", "\x1b[31mred\xff.wav"}),
        argv({"transcribe", "--model", "", "a.wav"}),
        argv({"test-model", "parakeet-tdt-0.6b-v2"})};
    int i = 0;
    for (const QByteArray& line : lines)
        put(t, QStringLiteral("args-%1").arg(++i), line);
}

void hubSeeds() {
    const char* t = "fuzz_model_hub_url";
    const char* urls[] = {"https://huggingface.co",
                          "http://127.0.0.1:8080/",
                          "https://mirror.example/hf//",
                          "ftp://example.org",
                          "https://example.org/?a=b",
                          "https://example.org/#x",
                          "https://",
                          "https://user:pw@[::1]:99/path",
                          "huggingface.co"};
    int i = 0;
    for (const char* url : urls)
        put(t, QStringLiteral("url-%1").arg(++i), QByteArray(url));
    // The default base URL becomes a seed too: it is whatever modelHubBaseURLFrom returns for
    // empty text, which the target accepts at once.
    put(t, "default", quorvane::modelHubBaseURLFrom(QString()).toUtf8());
}

// The sv literals keep every byte after the embedded NUL, where a plain C string would end, and
// the size passed to QByteArray carries them all into the seed.
void replacementSeeds() {
    using namespace std::literals;
    const char* t = "fuzz_replacements";
    // The words file, a NUL, then what the recognizer heard.
    const std::string_view inputs[] = {
        "jason => JSON\nnew york => New York\n\0hello comma new york question mark new line"sv,
        "# notes\nno arrow\n => \nkube =>\n=> K8s\nJASON => a => b\r\n\0literal comma i'm "
        "open quote hi close quote"sv,
        "\0 Hello, comma, how are you? Question mark.\nNew paragraph"sv,
        "zo\xc3\xab => Zo\xc3\xab\n\0\xc3\xa9lan period \xc7\x86ungla dash hyphen"sv,
    };
    int i = 0;
    // Each seed is the whole view, NUL included, so words-3 starts with the NUL and has an empty
    // words file.
    for (const std::string_view input : inputs)
        put(t, QStringLiteral("words-%1").arg(++i),
            QByteArray(input.data(), qsizetype(input.size())));
}

} // namespace

// Writes every seed set into the one folder given; a wrong argument count returns 2, and a failed
// write exits with 1 inside put or tone.
int main(int argc, char** argv) {
    // The application object comes first so that Qt's image plugins are found for the picture
    // seeds.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_fuzz_seeds FOLDER\n");
        return 2;
    }
    root = QFile::decodeName(argv[1]);
    audioSeeds();
    imageSeeds();
    nameSeeds();
    settingsSeeds();
    requestSeeds();
    commandLineSeeds();
    hubSeeds();
    replacementSeeds();
    std::printf("quorvane_fuzz_seeds: %d seeds in %s\n", written, argv[1]);
    return 0;
}
