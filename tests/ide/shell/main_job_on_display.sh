#!/usr/bin/env bash
# The main job on a display: under a virtual X server with a window manager, the sample's run
# (samples/run-sample, what scripts/run does after building) starts the IDE on a copy of
# samples/calc that connects to the simulated board, and a console build on the same display
# ends at once without waiting for an answer. The screen goes to the test output folder.
# Usage: main_job_on_display.sh <program folder> <screen_grab program> <source folder> <output folder>
set -euo pipefail
bin=$1 grab=$2 source=$3 out=$4
if ! command -v Xvfb >/dev/null || ! command -v twm >/dev/null; then
  echo "Xvfb and twm are needed (scripts/setup installs them)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/main-job.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: the server picks a free number and writes it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "no display:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY ORVANE_SAMPLE ORVANE_COM1
# In a locale other than C, twm ends at once when the fonts of its title bars lack the locale's
# characters: the IDE would then run with no window manager at all. It places each new window
# itself: by default it waits, with the server grabbed, for a click that places the window.
printf 'RandomPlacement\n' >"$work/twmrc"
LC_ALL=C twm -f "$work/twmrc" >"$work/twm.log" 2>&1 &
wm=$!
pids+=($wm)
sleep 1
kill -0 "$wm" 2>/dev/null || { echo "the window manager ended:"; cat "$work/twm.log"; exit 1; }
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export ORVANE_CONFIG_HOME="$work/console-settings" ORVANE_SIM_SPEEDUP=50
export ASAN_OPTIONS=detect_leaks=0
mkdir -m 700 "$work/run"
ide="$bin/Tarnwick Orvane"

# A console build with a display: the missing start-up module and the "up to date" message were
# boxes that waited for ever.
cp -R "$source/samples/calc" "$work/console"
rm "$work/console/cstart.asm"
status=0
(cd "$work/console" && timeout 60 "$ide" -m calc >"$work/console.log" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "console build: exit $status"; cat "$work/console.log"; exit 1; }
grep -q 'Project file "cstart.asm" not found.' "$work/console.log"
cp "$source/samples/calc/cstart.asm" "$work/console/"
(cd "$work/console" && timeout 60 "$ide" -m util/util.prj && timeout 60 "$ide" -ma calc &&
  timeout 60 "$ide" -ma calc) >"$work/console.log" 2>&1 ||
  { echo "console build failed:"; cat "$work/console.log"; exit 1; }
grep -q 'are up to date' "$work/console.log"
# Asked for its usage on a display, the program prints it and ends: no box waits for an answer.
status=0
(cd "$work/console" && timeout 30 "$ide" -? >"$work/help.log" 2>&1 </dev/null) || status=$?
[ "$status" -eq 0 ] || { echo "-? on a display: exit $status"; cat "$work/help.log"; exit 1; }
grep -q 'Command line options are:' "$work/help.log"

# The run: the IDE on the copy, connected to the board, with the settings the run makes itself.
unset ORVANE_CONFIG_HOME
"$source/samples/run-sample" "$bin" >"$work/run.log" 2>&1 &
run=$!
pids+=($run)
sample="$XDG_DATA_HOME/orvane/calc"
# The library is built first, so that the program builds at once; then the IDE starts and
# connects, which nothing outside it can see: the screen shows it.
for _ in $(seq 600); do
  [ -f "$sample/util/util.lib" ] && break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.1
done
sleep 20
kill -0 "$run" 2>/dev/null || { echo "the IDE ended:"; cat "$work/run.log"; exit 1; }
kill -0 "$wm" 2>/dev/null || { echo "the window manager ended:"; cat "$work/twm.log"; exit 1; }
[ -f "$sample/util/util.lib" ] && [ -f "$sample/cstart.asm" ] && [ -f "$sample/calc.prj" ]
mkdir -p "$out"
"$grab" "$out/main_job_on_display.png"
echo "screen: $out/main_job_on_display.png"
