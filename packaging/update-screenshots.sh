#!/usr/bin/env bash
# Renders the UI gallery and copies the pictures the AppStream metadata shows into
# packaging/screenshots/ (published beside the metadata's screenshot addresses).
#   bash packaging/update-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target quorvane-ui-gallery
gallery=$(mktemp -d)
trap 'rm -rf "$gallery"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tests/gallery/quorvane-ui-gallery" "$gallery"
# gallery picture -> screenshot name in the metadata
while read -r from to; do
  cp "$gallery/$from" "packaging/screenshots/$to"
done <<'LIST'
main-2-after-dictation.png main-window.png
history-live-and-nine.png pill-and-history.png
models-1-idle.png model-settings.png
picker-3-latest-first-page.png screenshot-picker.png
LIST
