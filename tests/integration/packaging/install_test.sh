#!/usr/bin/env bash
# cmake --install into a temporary prefix, a copy of the prefix run elsewhere with the build
# and source folders unreachable: the layout, the launcher entry and metadata validators,
# --version, --help against the manual page, `models` and `transcribe` with the built-in
# recognizer.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
version=$3
here=$(dirname "$0")
. "$here/run-hidden.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" || {
  cat "$work/install.log" >&2
  exit 1
}

for f in bin/quorvane lib/quorvane/quorvane-{commands,app,network,whisper}.so \
  share/quorvane/README share/applications/quorvane.desktop \
  share/icons/hicolor/scalable/apps/quorvane.svg share/man/man1/quorvane.1.gz \
  share/metainfo/org.example.quorvane.metainfo.xml; do
  [[ -f $prefix/$f ]] || fail "missing $f"
done
for side in 16 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${side}x${side}/apps/quorvane.png
  [[ -f $png ]] || fail "missing $png"
  # PNG: width and height are the big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [[ $size == "${side}x${side}" ]] || fail "$png is $size"
done

entry=$prefix/share/applications/quorvane.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -qxF "Exec=\"$prefix/bin/quorvane\"" "$entry" || fail "Exec does not name $prefix/bin/quorvane: $(grep Exec "$entry")"
grep -qxF "Icon=quorvane" "$entry" || fail "Icon is not the theme icon quorvane"
appstreamcli validate --no-net --pedantic \
  "$prefix/share/metainfo/org.example.quorvane.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  {
    cat "$work/appstream.log" >&2
    fail "appstreamcli validate"
  }

# Every screenshot the metadata shows is a gallery picture kept in packaging/screenshots.
images=$(sed -n 's|.*<image>https://[^<]*/screenshots/\([^<]*\)</image>.*|\1|p' \
  "$prefix/share/metainfo/org.example.quorvane.metainfo.xml")
[[ -n $images ]] || fail "the metadata shows no screenshots"
for image in $images; do
  file "$source_dir/packaging/screenshots/$image" | grep -q "PNG image data" ||
    fail "the screenshot $image is not in packaging/screenshots"
done

if readelf -d "$prefix/bin/quorvane" | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
  fail "the installed program's run path names the build folder"
fi

# The copy runs from elsewhere, the original prefix gone, build and sources hidden.
elsewhere=$work/elsewhere
cp -a "$prefix" "$elsewhere"
rm -rf "$prefix"
hidden_folders=("$build" "$source_dir")
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_RUNTIME_DIR=$work/runtime
program=$elsewhere/bin/quorvane

check_build_hidden "$build"

out=$(run_without_build "$program" --version) || fail "--version failed"
[[ $out == "quorvane $version" ]] || fail "--version printed '$out'"

# --help's commands are the manual page's synopsis, line for line.
help_commands=$(run_without_build "$program" --help |
  sed -n '/^Usage:/,/^$/p' | sed -n 's/^  \(quorvane[^ ]*\( [^ ]\+\)*\).*/\1/p')
man_synopsis=$(MANWIDTH=200 man -l "$elsewhere/share/man/man1/quorvane.1.gz" 2>/dev/null |
  sed -n '/^SYNOPSIS/,/^[A-Z]/p' | sed -n 's/^ \+//p' | sed 's/[‐−]/-/g')
[[ -n $help_commands && $help_commands == "$man_synopsis" ]] ||
  fail "--help and the manual page differ:"$'\n'"$help_commands"$'\n---\n'"$man_synopsis"

models=$(run_without_build "$program" models) || fail "models failed"
grep -q "^apple-en-US-server	" <<<"$models" || fail "models lists no built-in recognizer: $models"

sox -q -t raw -r 16000 -b 16 -e signed-integer -c 1 \
  /usr/share/pocketsphinx/test/data/goforward.raw "$work/goforward.wav"
text=$(run_without_build "$program" transcribe "$work/goforward.wav" --model apple-en-US-server) ||
  fail "transcribe failed"
[[ $text == "go forward ten meters" ]] || fail "transcribe printed '$text'"

# A runtime bundled in the installed copy's resource folder is the one a local model that
# runs through an outside program uses (whisper.cpp is built into the program itself).
parakeet_dir="$XDG_DATA_HOME/Quorvane/Models/parakeet-tdt-0.6b-v3-int8"
mkdir -p "$parakeet_dir"
for f in vocab.txt config.json encoder-model.int8.onnx decoder_joint-model.int8.onnx; do
  : >"$parakeet_dir/$f"
done
printf '#!/bin/sh\necho "Heard by the bundled runtime."\n' >"$elsewhere/share/quorvane/parakeet"
chmod 755 "$elsewhere/share/quorvane/parakeet"
text=$(run_without_build "$program" transcribe "$work/goforward.wav" \
  --model parakeet-tdt-0.6b-v3-int8) || fail "transcribe with the bundled runtime failed"
[[ $text == "Heard by the bundled runtime." ]] || fail "the bundled runtime was not used: '$text'"

((failures == 0)) || exit 1
echo "install test: passed"
