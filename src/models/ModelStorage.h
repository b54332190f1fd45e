#pragma once

#include <QString>
#include <optional>

namespace quorvane {

class Paths;
class SpeechRecognizerFactory;

// Where models and their runtimes are looked for. A value made once from the
// platform's paths; every query goes to the disk again.
class ModelStorage {
public:
    // Takes the folders from paths now; recognizers may be null (no live recognizer).
    ModelStorage(const Paths& paths, SpeechRecognizerFactory* recognizers);

    // <application support>/Quorvane/Models, or <temporary>/Quorvane/Models when the
    // application support folder is unknown.
    const QString& modelsDirectory() const { return modelsDirectory_; }
    // Bundled resources, looked up first for runtimes; empty when there are none.
    const QString& resourceDirectory() const { return resourceDirectory_; }
    const QString& homeDirectory() const { return homeDirectory_; }
    SpeechRecognizerFactory* recognizers() const { return recognizers_; }

    // Creates the models directory and its parents; an existing one is fine. Returns
    // false with the system's reason in `error` otherwise.
    bool ensureModelsDirectory(QString* error = nullptr) const;
    // modelsDirectory/name.
    QString pathInModels(const QString& name) const;

    // Bytes allocated on disk for a file, or for the visible files below a folder
    // (hidden entries are skipped); absent when the path cannot be read.
    static std::optional<qint64> diskUsageBytes(const QString& path);

private:
    QString modelsDirectory_;
    QString resourceDirectory_;
    QString homeDirectory_;
    SpeechRecognizerFactory* recognizers_;
};

} // namespace quorvane
