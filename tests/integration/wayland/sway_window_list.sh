#!/usr/bin/env bash
# The target window under a headless sway: two Qt windows with app ids of their own, and the
# program's Wayland workspace (window_list_probe) reading sway's window list. Whichever window
# sway focuses (swaymsg, no waiting in between) is the front application; activating a window
# by the id the workspace gave it focuses it; a closed window cannot be activated. With foot
# installed, a terminal's app id comes through as well.
# sway refuses to run as root: as root, everything runs as nobody in a fresh private folder.
# Usage: sway_window_list.sh PROBE TARGET_WINDOW. Exits 77 (skipped) without sway.
set -uo pipefail

probe=$1
target=$2
for program in sway swaymsg; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done

# shellcheck source=tests/integration/wayland/sway_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway_session.sh"
sway_session sway-windows "$probe" "$target"
cat >"$session/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution 1280x720
CONF
mkfifo "$session/one.in" "$session/two.in" "$session/probe.in"
((EUID == 0)) && chown -R nobody:nogroup "$session"

start_sway

# Whether sway focuses the window of an app id, and whether it has one (swaymsg fails when its
# criteria match no window).
focused_is() { run swaymsg -q "[app_id=$1 con_id=__focused__] nop" 2>/dev/null; }
listed() { run swaymsg -q "[app_id=$1] nop" 2>/dev/null; }

# Two text windows reading a pipe each that stays open (opened both ways first: opening one
# end alone waits for the other). The one opened last has the focus.
exec 3<>"$session/one.in" 4<>"$session/two.in"
"${as_user[@]}" "${environment[@]}" QT_QPA_PLATFORM=wayland "$target" \
  --app-id quorvane_window_one <"$session/one.in" >"$session/one.out" 2>"$session/one.log" &
pids+=($!)
wait_for 15 grep -qs '^ready ' "$session/one.out" || fail "the first window did not get the focus"
"${as_user[@]}" "${environment[@]}" QT_QPA_PLATFORM=wayland "$target" \
  --app-id quorvane_window_two <"$session/two.in" >"$session/two.out" 2>"$session/two.log" &
pids+=($!)
two=$!
wait_for 15 grep -qs '^ready ' "$session/two.out" || fail "the second window did not get the focus"

exec 5<>"$session/probe.in"
"${as_user[@]}" "${environment[@]}" "$probe" <"$session/probe.in" \
  >"$session/probe.out" 2>"$session/probe.log" &
pids+=($!)
wait_for 10 grep -qs '^listening' "$session/probe.out" || fail "the probe read no window list"
# Asks the probe and prints its answer (the line after those it wrote so far).
ask() {
  local before; before=$(wc -l <"$session/probe.out")
  echo "$1" >&5
  wait_for 5 eval '(($(wc -l <"$session/probe.out") > before))' || fail "no answer to '$1'"
  sed -n "$((before + 1))p" "$session/probe.out"
}
front_is() { # APP_ID [QUESTION]: the front application names it; its window id goes to $front_id
  local answer; answer=$(ask "${2:-front?}")
  [[ $answer == "front $1 "* ]] || fail "expected $1 in front, the workspace says '$answer'"
  front_id=${answer##* }
  [[ $front_id =~ ^[1-9][0-9]*$ ]] || fail "'$answer' has no window id"
}

# Reading a connection with nothing to read returns at once.
[[ $(ask read-idle) == "read-idle true" ]] || fail "reading an idle connection failed"

front_is quorvane_window_two
two_id=$front_id
# Asked as soon as swaymsg has focused the first window: the workspace catches up with sway.
front_is quorvane_window_one "front-after swaymsg -q [app_id=quorvane_window_one] focus"
one_id=$front_id
((one_id != two_id)) || fail "both windows have the id $one_id"

[[ $(ask "activate $two_id quorvane_window_two") == "activate true" ]] ||
  fail "the second window could not be activated"
wait_for 5 focused_is quorvane_window_two || fail "activating did not focus the second window"
! focused_is quorvane_window_one || fail "sway says both windows have the focus"
front_is quorvane_window_two
((front_id == two_id)) || fail "the second window's id changed from $two_id to $front_id"
[[ $(ask "activate $one_id quorvane_window_one") == "activate true" ]] ||
  fail "the first window could not be activated"
wait_for 5 focused_is quorvane_window_one || fail "activating did not bring the first window back"
front_is quorvane_window_one
# Another window's id, or ours with another app id, is not a window of the list.
[[ $(ask "activate $one_id quorvane_window_two") == "activate false" ]] ||
  fail "a window was activated by an id with the wrong app id"

# The second window closes: its id activates nothing.
kill "$two"
wait_for 10 eval '! listed quorvane_window_two' || fail "the second window did not close"
[[ $(ask "activate $two_id quorvane_window_two") == "activate false" ]] ||
  fail "a closed window was activated"
front_is quorvane_window_one

if command -v foot >/dev/null; then
  start foot sh >"$session/foot.log" 2>&1 # (nobody's own shell is nologin)
  wait_for 10 focused_is foot || fail "foot did not get the focus"
  front_is foot
fi
echo "the front window followed sway's focus; activation focused the window asked for"
