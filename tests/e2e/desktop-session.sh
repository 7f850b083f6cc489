#!/usr/bin/env bash
# Runs inside xvfb-run (and a private session bus): a window manager, since
# maximise and minimise need one, and the WebDriver server, which starts the
# desktop program for each session. Prints the display settings and the session
# bus first so that the caller can run X tools and the program on the same display.
#   desktop-session.sh PORT WORKDIR
#   desktop-session.sh plain WORKDIR PROGRAM   the program itself, without WebDriver
# (a page under WebDriver never shows the platform's file chooser: the driver
# answers file inputs, so a test of that chooser needs the program alone).
set -u
port=$1
workdir=$2
cd "$workdir" || exit 1
# The program keeps its page storage and caches under these: not the user's.
export XDG_DATA_HOME="$workdir/.data" XDG_CACHE_HOME="$workdir/.cache" XDG_CONFIG_HOME="$workdir/.config" XDG_STATE_HOME="$workdir/.state"
# No recent files: GTK's file dialogs then always open on a folder. From the
# "Recent" view a dialog changes folder while a path is being typed into it,
# which loses what was typed so far.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-recent-files-enabled=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
echo "X11 DISPLAY=${DISPLAY} XAUTHORITY=${XAUTHORITY:-}"
# The private session bus, for launching the program a second time.
echo "SESSION BUS=${DBUS_SESSION_BUS_ADDRESS:-}"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
if [ "$port" = plain ]; then
  "$3" &
else
  WebKitWebDriver --port="$port" --host=local &
fi
driver=$!
trap 'kill "$driver" "$wm" 2>/dev/null; wait' TERM INT EXIT
wait "$driver"
