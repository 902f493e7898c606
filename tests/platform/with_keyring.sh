#!/usr/bin/env bash
# Runs a test program against a real Secret Service: a private session bus and
# a fresh, unlocked keyring in a throw-away home. Without gnome-keyring the
# program runs as it is and its keychain test skips itself with a message.
set -euo pipefail
if ! command -v gnome-keyring-daemon >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "gnome-keyring-daemon or dbus-run-session missing: the real keychain test will skip"
  exec "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
# A password on stdin makes the daemon create and unlock the "login" keyring
# without a prompt.
dbus-run-session -- sh -c 'printf test-only | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
