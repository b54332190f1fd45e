# Sourced by the packaging tests: run_without_build CMD... runs CMD from / with the folders in
# hidden_folders unreachable (an empty tmpfs mounted over each, in a private mount namespace),
# so an installed program can only use what was installed. QUORVANE_RESOURCE_DIR is never
# passed on. Where private namespaces are not allowed, CMD runs with the folders in place and
# `hiding` is 0: the copy still runs from a prefix of its own, which is what the program's
# resource search goes by.

hidden_folders=()
hiding=1
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
  echo "NOTE: no private mount namespaces here; the build folder stays reachable" >&2
  hiding=0
fi

run_without_build() {
  if ((hiding == 0)); then
    (cd / && exec env -u QUORVANE_RESOURCE_DIR "$@")
    return
  fi
  local mounts=""
  for folder in "${hidden_folders[@]}"; do
    mounts+="mount -t tmpfs -o size=1m,mode=0755 none '$folder' || exit 97; "
  done
  env -u QUORVANE_RESOURCE_DIR unshare --user --map-root-user --mount \
    sh -c "$mounts"'cd / && exec "$@"' sh "$@"
}

# Fails the test when the build folder's cache can be read by what run_without_build runs.
check_build_hidden() {
  ((hiding == 0)) && return 0
  run_without_build sh -c '[ ! -e "$1/CMakeCache.txt" ]' sh "$1" ||
    fail "the build folder is still visible"
}
