#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvane {

class ModelStorage;
class STTModel;

// The first path in `candidates` that is an executable regular file; absent when none is.
std::optional<QString> firstExecutable(const QStringList& candidates);

// whisper.cpp: built into the program, or its command-line program.
namespace WhisperRuntime {
// True when this program was built with whisper.cpp in it: whisper models then run in
// this process and need nothing installed.
bool isBuiltIn();
// True when whisper models can run: built in, or whisper-cli found.
bool isAvailable(const ModelStorage& storage);
QString installHint();
// Where the outside program is looked for, in order (the PATH is not searched); only
// used when whisper.cpp is not built in.
QStringList candidates(const ModelStorage& storage);
std::optional<QString> executableURL(const ModelStorage& storage);
} // namespace WhisperRuntime

// The Parakeet command-line program and its ONNX model folders.
namespace ParakeetRuntime {
QString installHint();
QStringList candidates(const ModelStorage& storage);
std::optional<QString> executableURL(const ModelStorage& storage);
// The files a model folder must hold, in checking order (FP16 when the id has "fp16").
QStringList requiredFiles(const STTModel& model);
// True when every required file is in the model's folder.
bool modelExists(const ModelStorage& storage, const STTModel& model);
// The same for any folder (a download's before it takes the model's name).
bool folderHoldsModel(const QString& folder, const STTModel& model);
} // namespace ParakeetRuntime

// voxmlx and its MLX snapshot folders.
namespace VoxtralRuntime {
inline constexpr char defaultModelID[] = "mlx-community/Voxtral-Mini-4B-Realtime-6bit";
QString installHint();
QStringList candidates(const ModelStorage& storage);
QStringList uvCandidates(const ModelStorage& storage);
std::optional<QString> executableURL(const ModelStorage& storage);
std::optional<QString> uvExecutableURL(const ModelStorage& storage);
// True when the model's folder holds config.json or tokenizer_config.json.
bool modelExists(const ModelStorage& storage, const STTModel& model);
// The same for any folder.
bool folderHoldsModel(const QString& folder);
} // namespace VoxtralRuntime

} // namespace quorvane
