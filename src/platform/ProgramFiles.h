#pragma once

#include <string_view>

namespace quorvane::ProgramFiles {

// The program is the `quorvane` command (a small executable without Qt) and two libraries it
// loads for what it does not answer itself, in this folder relative to the command's own
// folder: PREFIX/lib/quorvane beside PREFIX/bin, in an install, a package and the copy
// installed for the user; src/lib/quorvane beside src/app in the build folder.
inline constexpr std::string_view libraryFolder = "../lib/quorvane";
// Every subcommand but the desktop app, on Qt Core: what `quorvane models` or `transcribe`
// loads. Its entry point, int ENTRY(int argc, char** argv), is the process's main.
inline constexpr std::string_view commandsLibrary = "quorvane-commands.so";
inline constexpr std::string_view commandsEntry = "quorvane_commands_main";
// The desktop app.
inline constexpr std::string_view appLibrary = "quorvane-app.so";
inline constexpr std::string_view appEntry = "quorvane_app_main";
// Qt Network and what it needs (Kerberos, libproxy), loaded by either library only when a
// download starts. Its entry point, quorvane::Downloader* ENTRY(), makes a downloader that
// the caller owns.
inline constexpr std::string_view networkLibrary = "quorvane-network.so";
inline constexpr std::string_view networkEntry = "quorvane_network_downloader";
// whisper.cpp and the runtime on it, loaded by either library when a whisper model first runs;
// absent from a build without whisper.cpp. Its entry point,
// void ENTRY(MainQueue*, std::shared_ptr<InProcessWhisper>* runtime), sets *runtime.
inline constexpr std::string_view whisperLibrary = "quorvane-whisper.so";
inline constexpr std::string_view whisperEntry = "quorvane_whisper_runtime";

} // namespace quorvane::ProgramFiles
