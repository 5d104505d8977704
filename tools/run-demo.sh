#!/usr/bin/env bash
# Installs what is needed, builds, starts the development server with the demo data on loopback and
# the client logged on as the demo user anna. Without a display the client runs on Qt's offscreen
# platform and writes a picture of its main window instead.
#
#   QORVEL_SERVER_ONLY=1   start the server only (it runs until Ctrl+C)
#   QORVEL_DEMO_USER, QORVEL_DEMO_PASSWORD   log on as another demo user (admin, anna, bernd)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
# The run-command test starts this script on a tree it has just built.
[ "${QORVEL_SKIP_BUILD:-0}" = 1 ] || build_tree
DATA="${QORVEL_DEMO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/qorvel-devserver-demo}"
if [ ! -f "$DATA/server.ini" ]; then
  say "creating the demo data in $DATA"
  mkdir -p "$DATA"
  cp -R "$QORVEL_ROOT/DevServer/demo/." "$DATA/"
  # The users' folders and entries are made by the server's own store; a failed attempt is
  # made again on the next start.
  if ! "$QORVEL_BUILD/bin/qorvel-devserver" --data "$DATA" --make-demo; then
    rm -f "$DATA/server.ini"
    exit 1
  fi
fi
# Port 267 is the server's own; below 1024 it needs root, so others get 10267.
if [ "$(id -u)" -eq 0 ]; then PORT="${QORVEL_PORT:-267}"; else PORT="${QORVEL_PORT:-10267}"; fi

if [ "${QORVEL_SERVER_ONLY:-0}" = 1 ]; then
  say "starting the development server on 127.0.0.1:$PORT (Ctrl+C stops it)"
  exec "$QORVEL_BUILD/bin/qorvel-devserver" --data "$DATA" --port "$PORT"
fi

say "starting the development server on 127.0.0.1:$PORT"
LOG="$DATA/server.out"
"$QORVEL_BUILD/bin/qorvel-devserver" --data "$DATA" --port "$PORT" >"$LOG" 2>&1 &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q "listening on" "$LOG" 2>/dev/null && break
  kill -0 "$SERVER" 2>/dev/null || { cat "$LOG"; exit 1; }
  sleep 0.1
done
grep -q "listening on" "$LOG" || { say "the development server did not start"; cat "$LOG"; exit 1; }

# The demo client keeps its settings (with the demo password) beside the demo data.
export XDG_CONFIG_HOME="${QORVEL_DEMO_CONFIG:-$DATA/client-config}"
USER_NAME="${QORVEL_DEMO_USER:-anna}"
PASSWORD="${QORVEL_DEMO_PASSWORD:-$USER_NAME}"
CLIENT=("$QORVEL_BUILD/bin/qorvel-client" --server 127.0.0.1 --port "$PORT" --user "$USER_NAME" --password "$PASSWORD")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  say "starting the client as $USER_NAME (closing its window ends the demo)"
  "${CLIENT[@]}"
else
  SHOT="${QORVEL_DEMO_SCREENSHOT:-$DATA/main-window.png}"
  say "no display: the client runs offscreen, lists the in-box and writes a picture of its main window to $SHOT"
  QT_QPA_PLATFORM=offscreen "${CLIENT[@]}" --screenshot "$SHOT" --print-shown
fi
