# shellcheck shell=bash
# Sourced by the sway script tests: a private session folder, a headless sway in it, and the
# clean-up of everything started there. sway refuses to run as root: as root, everything of
# the session runs as nobody.
#
#   sway_session NAME PROGRAM...  makes $session (/tmp/quorvane-NAME-*), checks that the
#                                 session's user can run each PROGRAM, and sets $environment
#   run COMMAND...                runs a command as the session's user in its environment
#   start COMMAND...              the same in the background; killed and waited for at exit
#   wait_for SECONDS CONDITION... polls CONDITION every 50 ms; fails after SECONDS
#   start_sway                    starts sway with $session/sway.conf (written and owned by
#                                 the session's user first) and adds its sockets to
#                                 $environment
# On failure the logs (*.log, *.out) of the session are printed. fail may be redefined after
# sourcing to print more.

pids=()
as_user=()

sway_session_cleanup() {
  local status=$?
  exec 3>&- 4>&- 5>&- 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  if ((status != 0)); then
    for log in "$session"/*.log "$session"/*.out; do
      [[ -s $log ]] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }
    done
  fi
  rm -rf "$session"
  exit "$status"
}

fail() { echo "FAILED: $*" >&2; exit 1; }

sway_session() {
  session=$(mktemp -d "/tmp/quorvane-$1-XXXXXX") || { echo "FAILED: no session folder" >&2; exit 1; }
  shift
  trap sway_session_cleanup EXIT INT TERM
  if ((EUID == 0)); then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown nobody:nogroup "$session"
  fi
  chmod 700 "$session"
  local program
  for program in "$@"; do
    "${as_user[@]}" test -x "$program" ||
      fail "${as_user[*]:+nobody }cannot run $program: its folders must be readable by all"
  done
  mkdir -p "$session/runtime"
  chmod 700 "$session/runtime"
  environment=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$session" LANG=C.UTF-8
    XDG_RUNTIME_DIR="$session/runtime" XDG_CONFIG_HOME="$session/config")
}

run() { "${as_user[@]}" "${environment[@]}" "$@"; }
# setpriv and env replace themselves with the program, so the pid is the program's. (Standard
# input goes on the command itself: bash gives a background command /dev/null otherwise.)
start() { "${as_user[@]}" "${environment[@]}" "$@" & pids+=($!); }
wait_for() { # SECONDS CONDITION...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.05; done
}

sway_socket_name() {
  local s
  for s in "$session"/runtime/wayland-*; do
    [[ $s != *.lock && -S $s ]] && basename "$s" && return 0
  done
  return 1
}

sway_ipc_socket() {
  local s
  for s in "$session"/runtime/sway-ipc.*.sock; do
    [[ -S $s ]] && echo "$s" && return 0
  done
  return 1
}

start_sway() {
  start env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$session/sway.conf" >"$session/sway.log" 2>&1
  # Its sockets appear while it starts up; it serves once its IPC answers (the event loop
  # runs), and a program started earlier could find the display socket not listening yet.
  wait_for 10 sway_ipc_socket >/dev/null || fail "sway did not start"
  local ipc
  ipc=$(sway_ipc_socket)
  wait_for 10 run swaymsg -s "$ipc" -t get_version >/dev/null 2>&1 ||
    fail "sway did not answer on $ipc"
  sway_socket_name >/dev/null || fail "sway has no display socket"
  environment+=(WAYLAND_DISPLAY="$(sway_socket_name)" SWAYSOCK="$ipc")
}
