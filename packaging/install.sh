#!/bin/sh
# Installs Errandkeeper Today from the folder this script stands in:
#   ./install.sh [PREFIX]               (PREFIX is /usr/local unless given)
#   ./install.sh --uninstall [PREFIX]   takes the same files away again
# The program goes into PREFIX/bin, its manual page into
# PREFIX/share/man/man1, the README and the licence into
# PREFIX/share/doc/erkp.  DESTDIR, when set, is put in front of them all,
# for staged installs.
set -eu

uninstall=no
if [ "${1:-}" = --uninstall ]; then
    uninstall=yes
    shift
fi
case "${1:-}" in
    -*) echo "usage: $0 [--uninstall] [PREFIX]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "usage: $0 [--uninstall] [PREFIX]" >&2; exit 2; }
prefix=${1:-/usr/local}
root=${DESTDIR:-}$prefix
here=$(cd "$(dirname "$0")" && pwd)

files="bin/erkp share/man/man1/erkp.1 share/doc/erkp/README.md share/doc/erkp/LICENSE"

if [ "$uninstall" = yes ]; then
    for file in $files; do
        rm -f "$root/$file"
    done
    rmdir "$root/share/doc/erkp" 2>/dev/null || true
    echo "Errandkeeper Today removed from $root"
    exit 0
fi

install -d "$root/bin" "$root/share/man/man1" "$root/share/doc/erkp"
install -m 755 "$here/erkp" "$root/bin/erkp"
install -m 644 "$here/erkp.1" "$root/share/man/man1/erkp.1"
install -m 644 "$here/README.md" "$here/LICENSE" "$root/share/doc/erkp/"
echo "Errandkeeper Today installed in $root: $root/bin/erkp, and man erkp"
case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "($prefix/bin is not on your PATH: add it, or start $prefix/bin/erkp)" ;;
esac
