# Sourced by the packaging tests: run_without_build CMD... runs CMD with the build folder and
# the source folder unreachable (an empty folder mounted over each, in a private mount
# namespace), so an installed program can only use what was installed.
# QUORVANE_RESOURCE_DIR is never passed on.

hidden_folders=()

run_without_build() {
  local mounts=""
  for folder in "${hidden_folders[@]}"; do
    mounts+="mount -t tmpfs -o size=1m,mode=0755 none '$folder' || exit 97; "
  done
  env -u QUORVANE_RESOURCE_DIR unshare --user --map-root-user --mount \
    sh -c "$mounts"'cd / && exec "$@"' sh "$@"
}

# Fails the test unless private mount namespaces work here.
check_namespaces() {
  if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "FAIL: unshare --user --mount is not allowed here; the build folder cannot be hidden" >&2
    exit 1
  fi
}
