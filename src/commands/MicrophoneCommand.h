#pragma once

#include <QString>
#include <QTextStream>

namespace quorvane {

class InstanceChannel;
struct Platform;

// `quorvane microphones`: the sound server's inputs, the one dictation records from marked.
// 1 when the server cannot be asked or has no input.
int runMicrophonesCommand(Platform& platform, QTextStream& out, QTextStream& err);

// `quorvane microphone NAME|default`: chooses the input dictation records from, through the
// running program when there is one (so its windows follow), else in the settings here.
int runMicrophoneCommand(Platform& platform, InstanceChannel* channel, const QString& name,
                         QTextStream& out, QTextStream& err);

} // namespace quorvane
