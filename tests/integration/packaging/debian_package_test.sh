#!/usr/bin/env bash
# The Debian package made by CPack from this build: its control data and file list, lintian,
# and the program run from the package extracted with dpkg-deb -x, the build and source
# folders unreachable.
#   debian_package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
version=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/run-hidden.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  exit 1
}
deb=$(ls "$work"/out/quorvane_*.deb)
echo "== dpkg-deb -I $(basename "$deb")"
dpkg-deb -I "$deb" | tee "$work/info"
echo "== dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$work/contents"

grep -q "^ Version: $version-1$" "$work/info" || fail "the package version is not $version-1"
depends=$(sed -n 's/^ Depends: //p' "$work/info")
# From dpkg-shlibdeps, and the ones named by hand.
for package in libc6 libqt6core6 libqt6widgets6 libqt6network6 libpulse0 libpocketsphinx3 libsoxr0 \
  libsndfile1 libx11-6 libxtst6 qt6-qpa-plugins pocketsphinx-en-us espeak-ng; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
for recommended in qt6-image-formats-plugins qt6-wayland wl-clipboard wtype; do
  grep -q "^ Recommends: .*\b$recommended\b" "$work/info" || fail "Recommends lacks $recommended"
done
for f in ./usr/bin/quorvane ./usr/lib/quorvane/quorvane-commands.so \
  ./usr/lib/quorvane/quorvane-app.so ./usr/lib/quorvane/quorvane-network.so \
  ./usr/lib/quorvane/quorvane-whisper.so ./usr/share/applications/quorvane.desktop \
  ./usr/share/icons/hicolor/scalable/apps/quorvane.svg \
  ./usr/share/icons/hicolor/16x16/apps/quorvane.png \
  ./usr/share/icons/hicolor/512x512/apps/quorvane.png ./usr/share/man/man1/quorvane.1.gz \
  ./usr/share/metainfo/org.example.quorvane.metainfo.xml ./usr/share/quorvane/README \
  ./usr/share/doc/quorvane/copyright ./usr/share/doc/quorvane/changelog.Debian.gz; do
  grep -qE " $f$" "$work/contents" || fail "the package lacks $f"
done
if grep -qE '\.debug$|/usr/lib/debug' "$work/contents"; then
  fail "the package carries debug symbols"
fi

dpkg-deb -x "$deb" "$work/root"
grep -qxF 'Exec="/usr/bin/quorvane"' "$work/root/usr/share/applications/quorvane.desktop" ||
  fail "the packaged launcher entry does not start /usr/bin/quorvane"
# The licence: the machine-readable copyright names MIT for the whole project, and so does
# the AppStream data.
copyright=$work/root/usr/share/doc/quorvane/copyright
head -1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
awk '/^Files: \*$/ { project = 1; next } project && /^License:/ { print $2; exit }' "$copyright" |
  grep -qxF MIT || fail "the copyright file does not name MIT for the project's files"
grep -qF 'Copyright (c) 2026 The Quorvane developers' "$source_dir/LICENSE" ||
  fail "LICENSE lacks the project's copyright line"
grep -qxF '  <project_license>MIT</project_license>' \
  "$work/root/usr/share/metainfo/org.example.quorvane.metainfo.xml" ||
  fail "the AppStream data does not name MIT"
echo "== copyright header"
sed -n '1,7p' "$copyright"
for f in bin/quorvane lib/quorvane/quorvane-{commands,app,network,whisper}.so; do
  if file "$work/root/usr/$f" | grep -q "not stripped"; then
    fail "$f in the package is not stripped"
  fi
done
# whisper.cpp and ggml are linked in, and their MIT notice comes with the package.
for f in bin/quorvane lib/quorvane/quorvane-{commands,app,network,whisper}.so; do
  if objdump -p "$work/root/usr/$f" | grep -qE 'NEEDED +lib(whisper|ggml)'; then
    fail "$f needs whisper.cpp's shared libraries, which no package provides"
  fi
done
grep -q "^Files: third_party/whisper.cpp" "$copyright" &&
  grep -q "^Copyright: 2023-2026 The ggml authors" "$copyright" ||
  fail "the copyright file lacks whisper.cpp's and ggml's MIT notice"

# Lintian: clean but for the tags listed, each with its reason, in lintian-overrides.txt.
suppressed=$(sed -n 's/^\([a-z0-9-]\+\):.*/\1/p' "$here/lintian-overrides.txt" | paste -sd, -)
if ! lintian --fail-on error,warning --suppress-tags "$suppressed" "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian"
fi
cat "$work/lintian.log"

# The extracted program, with nothing of this build reachable.
hidden_folders=("$build" "$source_dir")
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_RUNTIME_DIR=$work/runtime
program=$work/root/usr/bin/quorvane
check_build_hidden "$build"
out=$(run_without_build "$program" --version) || fail "--version failed"
[[ $out == "quorvane $version" ]] || fail "--version printed '$out'"
models=$(run_without_build "$program" models) || fail "models failed"
grep -q "^apple-en-US-server	" <<<"$models" || fail "models lists no built-in recognizer: $models"
sox -q -t raw -r 16000 -b 16 -e signed-integer -c 1 \
  /usr/share/pocketsphinx/test/data/goforward.raw "$work/goforward.wav"
text=$(run_without_build "$program" transcribe "$work/goforward.wav" --model apple-en-US-server) ||
  fail "transcribe failed"
[[ $text == "go forward ten meters" ]] || fail "transcribe printed '$text'"

((failures == 0)) || exit 1
echo "debian package test: passed"
