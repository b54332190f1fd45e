/*
 * Finds the outside programs that run whisper.cpp, Parakeet and voxmlx models, and checks whether
 * a model folder holds the files each engine needs. Each runtime builds an ordered list of
 * candidate paths and hands it to firstExecutable, which returns the first regular executable
 * file. The list puts the bundled copies first (only when there is a resource folder), then fixed
 * folders, then the Linux folders. Parakeet checks a model folder by requiring every file it
 * needs; Voxtral is satisfied by any one of two files. Nothing is cached, so every call reads the
 * disk again.
 */
#include "models/ModelRuntimes.h"

#include "models/ModelStorage.h"
#include "models/STTModel.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Linux adds the distribution's and Linuxbrew's folders after the usual ones.
void appendLinuxLocations(QStringList& list, const QStringList& names) {
    // For names {a, b} the order is /usr/bin/a, the Linuxbrew a, /usr/bin/b, the Linuxbrew b: both
    // folders are tried for one name before the next name, so an earlier name in either folder
    // wins over a later name.
    for (const QString& name : names) {
        list << QStringLiteral("/usr/bin/") + name
             << QStringLiteral("/home/linuxbrew/.linuxbrew/bin/") + name;
    }
}

// Resource-relative entries are left out when there is no resource folder.
void appendUnder(QStringList& list, const QString& base, const QStringList& relative) {
    if (base.isEmpty())
        return;
    for (const QString& r : relative)
        list << base + QLatin1Char('/') + r;
}

// With all true it reports whether every file exists and returns false at the first missing one;
// with all false it reports whether at least one exists and returns true at the first found. On an
// empty list the loop never runs and the result equals all: true for all-of, false for any-of.
bool anyExists(const QString& folder, const QStringList& files, bool all) {
    for (const QString& f : files) {
        const bool exists = QFileInfo::exists(folder + QLatin1Char('/') + f);
        if (all && !exists)
            return false; // stop at the first missing file
        if (!all && exists)
            return true;
    }
    return all;
}

} // namespace

std::optional<QString> firstExecutable(const QStringList& candidates) {
    for (const QString& c : candidates) {
        // encodeName turns the QString into the local 8-bit file name the POSIX calls take.
        const QByteArray p = QFile::encodeName(c);
        struct stat st {};
        // stat follows symlinks, so a link to an executable file is accepted. S_ISREG rejects
        // folders, which access with X_OK alone would pass whenever they are searchable.
        if (::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(p.constData(), X_OK) == 0)
            return c;
    }
    return std::nullopt;
}

namespace WhisperRuntime {
bool isBuiltIn() {
    // A build-time macro; any non-zero value means whisper.cpp was compiled in.
    return QUORVANE_WHISPER_BUILT_IN != 0;
}
bool isAvailable(const ModelStorage& storage) {
    // The built-in test comes first, so the disk is not searched when whisper.cpp is compiled in.
    return isBuiltIn() || executableURL(storage).has_value();
}
QString installHint() {
    if (isBuiltIn())
        return QStringLiteral("whisper.cpp is built into Quorvane");
    return QStringLiteral("Install whisper.cpp's whisper-cli as /usr/local/bin/whisper-cli, or "
                          "build Quorvane with its bundled whisper.cpp");
}
QStringList candidates(const ModelStorage& storage) {
    QStringList list;
    appendUnder(list, storage.resourceDirectory(),
                {QStringLiteral("whisper-cli"), QStringLiteral("whisper.cpp/whisper-cli")});
    // Every whisper-cli path is tried before any whisper-cpp path, so a whisper-cli in either
    // fixed folder beats a whisper-cpp.
    list << QStringLiteral("/opt/homebrew/bin/whisper-cli")
         << QStringLiteral("/usr/local/bin/whisper-cli")
         << QStringLiteral("/opt/homebrew/bin/whisper-cpp")
         << QStringLiteral("/usr/local/bin/whisper-cpp");
    appendLinuxLocations(list, {QStringLiteral("whisper-cli"), QStringLiteral("whisper-cpp")});
    return list;
}
std::optional<QString> executableURL(const ModelStorage& storage) {
    return firstExecutable(candidates(storage));
}
} // namespace WhisperRuntime

namespace {
// Debian 12 packages pipx but not uv; both install programs into ~/.local/bin, where the
// runtimes are looked for.
constexpr QLatin1String kGetUvOnDebian{"(Debian 12: sudo apt install pipx, then pipx install uv)"};
} // namespace

namespace ParakeetRuntime {
QString installHint() {
    return QStringLiteral("Install Parakeet locally with uv: uv tool install parakeet-cli ") +
           kGetUvOnDebian;
}
QStringList candidates(const ModelStorage& storage) {
    QStringList list;
    appendUnder(list, storage.resourceDirectory(),
                {QStringLiteral("parakeet"), QStringLiteral("parakeet-cli/parakeet")});
    // ~/.local/bin comes right after the bundled copies, so a program installed for the user beats
    // copies installed system-wide.
    list << storage.homeDirectory() + QStringLiteral("/.local/bin/parakeet")
         << QStringLiteral("/opt/homebrew/bin/parakeet")
         << QStringLiteral("/usr/local/bin/parakeet");
    appendLinuxLocations(list, {QStringLiteral("parakeet")});
    return list;
}
std::optional<QString> executableURL(const ModelStorage& storage) {
    return firstExecutable(candidates(storage));
}
QStringList requiredFiles(const STTModel& model) {
    // Any id containing fp16 anywhere selects the FP16 files; every other id, including an empty
    // one, gets int8. For example, an id ending in -fp16 needs encoder-model.fp16.onnx and
    // decoder_joint-model.fp16.onnx.
    const QString variant = model.id().contains(QLatin1String("fp16")) ? QStringLiteral("fp16")
                                                                       : QStringLiteral("int8");
    return {QStringLiteral("vocab.txt"), QStringLiteral("config.json"),
            QStringLiteral("encoder-model.%1.onnx").arg(variant),
            QStringLiteral("decoder_joint-model.%1.onnx").arg(variant)};
}
bool modelExists(const ModelStorage& storage, const STTModel& model) {
    // Models of another engine, or with no folder name, never count as present.
    if (model.engine() != STTEngine::parakeetCLI || !model.fileName())
        return false;
    return folderHoldsModel(storage.pathInModels(*model.fileName()), model);
}
bool folderHoldsModel(const QString& folder, const STTModel& model) {
    // All four files must exist, so a folder holding only vocab.txt and config.json is not yet a
    // model.
    return anyExists(folder, requiredFiles(model), true);
}
} // namespace ParakeetRuntime

namespace VoxtralRuntime {
QString installHint() {
    return QStringLiteral("Install Voxtral MLX locally with uv: uv tool install voxmlx ") +
           kGetUvOnDebian;
}
QStringList candidates(const ModelStorage& storage) {
    QStringList list;
    appendUnder(list, storage.resourceDirectory(),
                {QStringLiteral("voxmlx"), QStringLiteral("voxmlx/voxmlx")});
    list << storage.homeDirectory() + QStringLiteral("/.local/bin/voxmlx")
         << QStringLiteral("/opt/homebrew/bin/voxmlx") << QStringLiteral("/usr/local/bin/voxmlx");
    appendLinuxLocations(list, {QStringLiteral("voxmlx")});
    return list;
}
QStringList uvCandidates(const ModelStorage& storage) {
    QStringList list;
    // Unlike the runtime lists, uv has no bundled entries; the resource folder is not looked at.
    list << storage.homeDirectory() + QStringLiteral("/.local/bin/uv")
         << QStringLiteral("/opt/homebrew/bin/uv") << QStringLiteral("/usr/local/bin/uv");
    appendLinuxLocations(list, {QStringLiteral("uv")});
    return list;
}
std::optional<QString> executableURL(const ModelStorage& storage) {
    return firstExecutable(candidates(storage));
}
std::optional<QString> uvExecutableURL(const ModelStorage& storage) {
    return firstExecutable(uvCandidates(storage));
}
bool modelExists(const ModelStorage& storage, const STTModel& model) {
    if (model.engine() != STTEngine::voxtralMLX || !model.fileName())
        return false;
    // The model itself is not passed on: every Voxtral folder is checked for the same two files.
    return folderHoldsModel(storage.pathInModels(*model.fileName()));
}
bool folderHoldsModel(const QString& folder) {
    // false selects any-of, so one of the two files is enough; a folder with only config.json
    // already counts.
    return anyExists(
        folder, {QStringLiteral("config.json"), QStringLiteral("tokenizer_config.json")}, false);
}
} // namespace VoxtralRuntime

} // namespace quorvane
