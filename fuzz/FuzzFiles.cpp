/*
 * Gives fuzz targets a private scratch folder, fresh-named input files, extra coverage counters
 * and a failure report that aborts. The folder is made on the first scratchFolder call, through a
 * function-local static that writeScratchFile also uses, and its destructor removes it when the
 * process exits normally. Every I/O failure goes through fail, which prints the detail
 * percent-encoded and aborts.
 */
#include "FuzzFiles.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quorvane::fuzz {
namespace {

struct Scratch {
    QString path;
    Scratch() {
        // tmpfs when there is one: the targets write a file per input.
        const QByteArray base = QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm" : "/tmp";
        QByteArray pattern = base + "/quorvane-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern then holds the
        // folder's real name.
        if (!::mkdtemp(pattern.data()))
            fail("cannot make the scratch folder", pattern);
        path = QFile::decodeName(pattern);
    }
    ~Scratch() { QDir(path).removeRecursively(); }
};

// libFuzzer clears this section before each input and reads it after, like its own counters.
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t outcomeCounters[outcomeMarks];

} // namespace

void markOutcome(std::size_t mark) {
    // A mark wraps modulo outcomeMarks, so 515 lands on counter 3, and the counter stops at 255
    // rather than wrapping to 0.
    uint8_t& counter = outcomeCounters[mark % outcomeMarks];
    if (counter < 255)
        ++counter;
}

const QString& scratchFolder() {
    static const Scratch scratch;
    return scratch.path;
}

QString writeScratchFile(const QByteArray& bytes, const QString& suffix) {
    static unsigned long long counter = 0;
    const QString path = scratchFolder() + QStringLiteral("/input-%1%2").arg(++counter).arg(suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
        fail("cannot write a scratch file", QFile::encodeName(path));
    return path;
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read back a scratch file", QFile::encodeName(path));
    return file.readAll();
}

void fail(const char* what, const QByteArray& detail) {
    std::fprintf(stderr, "fuzz property failed: %s [%s]\n", what,
                 detail.toPercentEncoding().constData());
    std::abort();
}

} // namespace quorvane::fuzz
