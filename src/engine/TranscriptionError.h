#pragma once

#include <QString>
#include <stdexcept>

namespace quorvane {

// A failure of the engine, with the sentence shown to the user.
class TranscriptionError : public std::exception {
public:
    explicit TranscriptionError(QString message)
        : message_(std::move(message))
        , utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    // The text shown to the user: the message itself.
    const QString& localizedDescription() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace quorvane
