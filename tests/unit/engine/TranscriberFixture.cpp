/*
 * Builds a LocalTranscriber test world in a fresh folder: the constructor makes a work folder and
 * the models folder, installModelFiles and installRuntime put fake model files and a recording
 * shell script where storage and the transcriber look, and privateRecording writes a capture-like
 * recording. The script writes its records into the work folder, recordedArguments and
 * recordedMode read them back, and clearRecords deletes them so a later read reflects only a later
 * run.
 */
#include "TranscriberFixture.h"

#include "AudioFixture.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <sndfile.h>

namespace quorvane::test {

// Members initialise in declaration order, so storage exists before transcriber is given it, and
// work is set before the body makes its folder.
TranscriberFixture::TranscriberFixture()
    : storage(paths, nullptr)
    , transcriber(storage, runner, paths)
    , work(paths.root() + QStringLiteral("/work")) {
    QDir().mkpath(work);
    QDir().mkpath(storage.modelsDirectory());
}

// Throws rather than using ASSERT, since the ASSERT macros can only be used in functions returning
// void.
STTModel TranscriberFixture::model(const char* id) {
    const auto m = ModelPreferences::modelFor(QString::fromLatin1(id));
    if (!m)
        throw std::runtime_error(std::string("no such model ") + id);
    return *m;
}

QString TranscriberFixture::runtimeName(const STTModel& model) {
    switch (model.engine()) {
    case STTEngine::whisperCpp:
        return QStringLiteral("whisper-cli");
    case STTEngine::parakeetCLI:
        return QStringLiteral("parakeet");
    case STTEngine::voxtralMLX:
        return QStringLiteral("voxmlx");
    case STTEngine::appleSpeech:
        break;
    }
    return {};
}

void TranscriberFixture::installModelFiles(const STTModel& model) {
    // The model must have a local location; the optional is dereferenced unchecked.
    const QString path = *model.localModelURL(storage);
    QStringList files;
    // A whisper model is one empty file at the model path; other models are a folder holding
    // Parakeet's required files or a single config.json.
    if (model.isLocalWhisper()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        return;
    }
    QDir().mkpath(path);
    files = model.isLocalParakeet() ? ParakeetRuntime::requiredFiles(model)
                                    : QStringList{QStringLiteral("config.json")};
    for (const QString& name : files) {
        QFile f(path + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

void TranscriberFixture::installRuntime(const STTModel& model, const QString& body) {
    const QString w = work;
    // The script writes each argument on its own line to args.txt, copies any argument ending in
    // .wav to received.wav and saves its octal permission bits to mode.txt, then runs body.
    writeScript(
        paths.resources + QLatin1Char('/') + runtimeName(model),
        QStringLiteral("#!/bin/sh\n"
                       "printf '%s\\n' \"$@\" > '%1/args.txt'\n"
                       "for a in \"$@\"; do\n"
                       "  case \"$a\" in *.wav)\n"
                       "    cp \"$a\" '%1/received.wav'; stat -c %a \"$a\" > '%1/mode.txt';;\n"
                       "  esac\n"
                       "done\n")
                .arg(w) +
            body + QLatin1Char('\n'));
}

QString TranscriberFixture::privateRecording(double seconds) {
    const QString path = paths.temporary + QStringLiteral("/quorvane_local_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".caf");
    EXPECT_TRUE(writeTone(path, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, seconds));
    return path;
}

QStringList TranscriberFixture::privateFiles() const {
    return QDir(paths.temporary).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList TranscriberFixture::recordedArguments() const {
    QFile f(work + QStringLiteral("/args.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // printf ends each argument with a line break, so without this chop split would add an empty
    // last element.
    text.chop(1); // the last line break
    return text.split(QLatin1Char('\n'));
}

QString TranscriberFixture::recordedMode() const {
    QFile f(work + QStringLiteral("/mode.txt"));
    // trimmed drops the line break that stat writes after the mode.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

void TranscriberFixture::clearRecords() {
    for (const char* name : {"args.txt", "mode.txt", "received.wav"})
        QFile::remove(work + QLatin1Char('/') + QLatin1String(name));
}

} // namespace quorvane::test
