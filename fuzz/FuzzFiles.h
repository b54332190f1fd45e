#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace quorvane::fuzz {

// The bytes of one fuzz input.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A folder of this process's own for the files the targets hand to the code under test;
// removed when the process ends normally. Aborts when it cannot be made.
const QString& scratchFolder();

// Writes bytes to a new file in the scratch folder and returns its path; every call gives
// a fresh name, so no reader can see an earlier input cached under the same name. Aborts
// when the file cannot be written.
QString writeScratchFile(const QByteArray& bytes, const QString& suffix = {});

// Reads a whole file; aborts when it cannot.
QByteArray readWholeFile(const QString& path);

// Marks what the current input reached in code the fuzzer cannot see (Qt's image plugins,
// libsndfile: they are not built with its coverage). Each mark, below outcomeMarks, counts as
// a feature of its own, so the corpus keeps an input of every format and outcome instead of
// merging them all into the few our own code tells apart.
constexpr std::size_t outcomeMarks = 512;
void markOutcome(std::size_t mark);

// Stops the run with a message: a property of the code under test does not hold.
[[noreturn]] void fail(const char* what, const QByteArray& detail = {});

} // namespace quorvane::fuzz
