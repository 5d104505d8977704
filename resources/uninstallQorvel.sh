#!/bin/sh
# Removes the programs and resources of a Qorvel install tree. Run with administrator rights by
# Qorvel Uninstaller:
#   uninstallQorvel.sh <install tree>
# It removes only what the tree's own names mark as ours: bin/qorvel-*, the programs of Pelquin
# Sendora in bin/, and share/qorvel. The users' settings and data stay.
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

for program in "$prefix"/bin/qorvel-* "$prefix/bin/PelquinSendora" "$prefix/bin/sendoraSpooler" \
               "$prefix/bin/cupsBackendPelquinSendora"; do
    if [ -f "$program" ] || [ -L "$program" ]; then
        rm -f -- "$program"
    fi
done
rm -rf -- "$prefix/share/qorvel"
echo "uninstallQorvel: removed Qorvel from $prefix"
