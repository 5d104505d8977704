#!/usr/bin/env bash
# Installs what is needed, builds, and starts the development server with the demo data on loopback.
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
say "starting the development server on 127.0.0.1:$PORT (Ctrl+C stops it)"
exec "$QORVEL_BUILD/bin/qorvel-devserver" --data "$DATA" --port "$PORT"
