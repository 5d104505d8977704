#!/bin/sh
# Removes the programs and resources of a Qorvel install tree. Run with administrator rights by
# Qorvel Uninstaller:
#   uninstallQorvel.sh <install tree>
# It removes only what the install laid out (cmake/QorvelInstall.cmake): bin/qorvel-*, the programs of
# Pelquin Sendora in bin/, share/qorvel, the two menu entries, the print system's backend of the
# virtual fax printer, and the printer daemon's start with the session (the systemd user unit with
# its link, and the autostart entry, which lies in /etc for the tree /usr). The users' settings and
# data stay.
set -eu

fail() {
    echo "uninstallQorvel: $*" >&2
    exit 1
}

[ "$#" -eq 1 ] || fail "usage: uninstallQorvel.sh <install tree>"
prefix=$1
case "$prefix" in
    /*) ;;
    *) fail "the install tree must be an absolute path: $prefix" ;;
esac
[ -d "$prefix" ] && [ ! -L "$prefix" ] || fail "no install tree at $prefix"
# Only a tree that holds our resources is one of ours.
[ -f "$prefix/share/qorvel/strings/Resource.strings" ] || fail "no Qorvel install tree at $prefix"
if [ "$prefix" = /usr ]; then etc=/etc; else etc=$prefix/etc; fi

for file in "$prefix"/bin/qorvel-* "$prefix/bin/pelquin-sendora" "$prefix/bin/sendoraSpooler" \
            "$prefix/bin/cupsBackendPelquinSendora" \
            "$prefix/share/applications/qorvel-client.desktop" \
            "$prefix/share/applications/pelquin-sendora.desktop" \
            "$prefix/lib/cups/backend/pelquinSendora" \
            "$prefix/lib/systemd/user/graphical-session.target.wants/sendora-spooler.service" \
            "$prefix/lib/systemd/user/sendora-spooler.service" \
            "$etc/xdg/autostart/sendora-spooler.desktop"; do
    if [ -f "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
    fi
done
rmdir -- "$prefix/lib/systemd/user/graphical-session.target.wants" 2>/dev/null || true
rm -rf -- "$prefix/share/qorvel"
echo "uninstallQorvel: removed Qorvel from $prefix"
