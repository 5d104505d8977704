#!/bin/sh
# Installs a client update package into a Qorvel install tree. Run with administrator rights by
# Qorvel Update:
#   QorvelUpdateScript.sh <package> <install tree>
# The package is a gzip-compressed tar archive of an install tree: bin/ with qorvel-client and the
# other programs, share/qorvel/ with the resources. It holds no links and no names outside the tree.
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
if [ -n "$(find "$work" -mindepth 1 -maxdepth 1 ! -name bin ! -name share)" ] \
    || [ -n "$(find "$work/share" -mindepth 1 -maxdepth 1 ! -name qorvel)" ]; then
    fail "the package holds files outside bin/ and share/qorvel/"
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
echo "QorvelUpdateScript: installed $package into $prefix"
