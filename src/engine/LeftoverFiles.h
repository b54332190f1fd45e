#pragma once

#include <QString>
#include <QStringList>

namespace quorvane {

// How our private files begin: "<prefix><UUID>" and an audio extension. Whoever makes one
// takes its prefix from here, so the clean-up below knows every name.
inline constexpr char kLocalAudioPrefix[] = "quorvane_local_";     // recordings, converted audio
inline constexpr char kModelTestPrefix[] = "quorvane_model_test_"; // self-test audio

// Removes the private files an earlier run left behind when it could not clean up (killed,
// power lost): recordings, converted audio and self-test audio, recognised by their exact
// names, regular files owned by this user only. Symbolic links, folders, other files and the
// instance's lock and socket stay. Call it only while no other copy of the program can be
// using the folder. Returns the names removed.
QStringList removeLeftoverPrivateFiles(const QString& directory);

} // namespace quorvane
