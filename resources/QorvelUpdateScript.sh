#!/bin/sh
# Installs a client update package into a Qorvel install tree. Run with administrator rights by
# Qorvel Update:
#   QorvelUpdateScript.sh <package> <install tree>
# The package is a gzip-compressed tar archive of the parts of an install tree that an update
# replaces (cmake/QorvelInstall.cmake lays the tree out): bin/ with qorvel-client and the other
# programs, share/qorvel/ with the resources, and optionally lib/cups/backend/pelquinSendora, the
# print system's backend, which keeps the mode 0700 under which the print system runs it as root.
# The menu entries and the daemon's start with the session name the programs by their paths and stay
# as the install made them. The package holds no links and no names outside these.
# Programs are replaced by renaming a complete copy over them, so that a running program keeps its
# file; nothing in the tree changes when the package is refused.
set -eu

fail() {
    echo "QorvelUpdateScript: $*" >&2
    exit 1
}

[ "$#" -eq 2 ] || fail "usage: QorvelUpdateScript.sh <package> <install tree>"
package=$1
prefix=$2
for path in "$package" "$prefix"; do
    case "$path" in
        /*) ;;
        *) fail "not an absolute path: $path" ;;
    esac
done
[ -f "$package" ] && [ ! -L "$package" ] || fail "no package at $package"
[ -d "$prefix/bin" ] && [ -f "$prefix/share/qorvel/strings/Resource.strings" ] \
    || fail "no Qorvel install tree at $prefix"

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT INT TERM
tar -xzf "$package" -C "$work" --no-same-owner --no-same-permissions || fail "the package cannot be read"
[ -z "$(find "$work" -type l)" ] || fail "the package holds links"
[ -f "$work/bin/qorvel-client" ] && [ -x "$work/bin/qorvel-client" ] || fail "the package holds no client"
[ -f "$work/share/qorvel/strings/Resource.strings" ] || fail "the package holds no resources"
backend=lib/cups/backend/pelquinSendora
if [ -n "$(find "$work" -mindepth 1 -maxdepth 1 ! -name bin ! -name share ! -name lib)" ] \
    || [ -n "$(find "$work/share" -mindepth 1 -maxdepth 1 ! -name qorvel)" ] \
    || { [ -e "$work/lib" ] && [ -n "$(find "$work/lib" -mindepth 1 ! -path "$work/lib/cups" \
             ! -path "$work/lib/cups/backend" ! -path "$work/$backend")" ]; }; then
    fail "the package holds files outside bin/, share/qorvel/ and $backend"
fi
if [ -e "$work/$backend" ]; then
    [ -f "$work/$backend" ] || fail "the package's backend is no file"
    [ -d "$prefix/lib/cups/backend" ] || fail "the install tree has no backend folder"
fi

# Resources first, then the programs, each program by a rename.
mkdir -p "$prefix/share/qorvel"
cp -R -- "$work/share/qorvel/." "$prefix/share/qorvel/"
for program in "$work"/bin/*; do
    [ -f "$program" ] || continue
    name=$(basename -- "$program")
    cp -- "$program" "$prefix/bin/.$name.new"
    chmod 0755 "$prefix/bin/.$name.new"
    mv -f -- "$prefix/bin/.$name.new" "$prefix/bin/$name"
done
if [ -f "$work/$backend" ]; then
    # The print system passes over hidden names when it lists its backends.
    cp -- "$work/$backend" "$prefix/lib/cups/backend/.pelquinSendora.new"
    chmod 0700 "$prefix/lib/cups/backend/.pelquinSendora.new"
    mv -f -- "$prefix/lib/cups/backend/.pelquinSendora.new" "$prefix/$backend"
fi
echo "QorvelUpdateScript: installed $package into $prefix"
