// The entry point of a fuzz target in the normal build: instead of libFuzzer's search, it
// hands every file of the folders (or files) it is given to the target once, as libFuzzer
// would, so the test command sees a target that stops compiling or an input that fails again.
//   TARGET FOLDER_OR_FILE...   exit 0 when every input passed; a failing property aborts.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: the targets that set up Qt define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool replay(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "replay: cannot read %s: %s\n", QFile::encodeName(path).constData(),
                     file.errorString().toLocal8Bit().constData());
        return false;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString given = QFile::decodeName(argv[i]);
        QStringList paths;
        if (QFileInfo(given).isDir()) {
            const QDir folder(given);
            for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
                paths << folder.filePath(name);
        } else {
            paths << given;
        }
        for (const QString& path : paths) {
            if (!replay(path))
                return 1;
            ++inputs;
        }
    }
    if (inputs == 0) {
        std::fprintf(stderr, "replay: no inputs in the folders given\n");
        return 1;
    }
    std::printf("replay: %d inputs, every property held\n", inputs);
    return 0;
}
