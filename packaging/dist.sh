#!/usr/bin/env bash
# Makes the release files of the commit checked out (run by make dist):
#   packaging/dist.sh OUT WORK SITE
# OUT receives the files and SHA256SUMS; WORK, emptied first, holds the
# builds; SITE is the browser build's static site (make web).
#
# Everything but the browser build is made from the source tarball itself,
# unpacked into WORK, with its own scripts, so that the tarball is known to
# build and the release is what it holds.  The same
# commit gives the same bytes in every file but the .msi, wherever WORK is:
# the times are the commit's (SOURCE_DATE_EPOCH), entries are sorted, owners
# and modes fixed, and the build folders mapped away (-ffile-prefix-map).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 OUT WORK SITE" >&2; exit 2; }
here=$(realpath "$(dirname "$0")")
top=$(realpath "$here/..")
out=$(realpath -m "$1")
work=$(realpath -m "$2")
site=$(realpath -m "$3")
jobs=${JOBS:-$(nproc)}

say() { printf 'dist: %s\n' "$*"; }
fail() { printf 'dist: %s\n' "$*" >&2; exit 1; }

missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$1 ($2)"); }
need git git
need cmake cmake
need dpkg-shlibdeps dpkg-dev
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64
need wixl wixl
need msibuild msitools
need mandoc mandoc
need zip zip
[ ${#missing[@]} -eq 0 ] || fail "missing: ${missing[*]} (the Debian packages in brackets)"

cd "$top"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  fail "the work tree has changes that are not committed: a release is made from a commit"
[ -f "$site/index.html" ] || fail "no browser build in $site (make web makes it)"
# Both are emptied first: neither may be a folder that holds anything else.
for folder in "$out" "$work"; do
  case "$folder" in "$top" | / | "$HOME" | "$site") fail "OUT and WORK must be folders of their own, not $folder" ;; esac
done
[ "$out" != "$work" ] || fail "OUT and WORK must be two folders"

version=$(git show HEAD:CMakeLists.txt | "$here/version.sh" /dev/stdin)
name=erkp-$version
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

rm -rf "$out" "$work"
mkdir -p "$out" "$work/stage"
# The compilers see the build folders under WORK by these names alone.
export CXXFLAGS="-ffile-prefix-map=$work/="

# Every file staged for a zip gets the commit's time and plain modes: zip
# keeps both (in the local time of TZ, here UTC).
settle() {
  chmod -R u=rwX,go=rX "$1"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
# zip ARCHIVE FOLDER: the files of FOLDER, sorted, without directory entries
# or the extra fields that hold owners and times to the second.
zip_folder() {
  (cd "$2" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D -9 -@ "$1")
}
crlf() { sed 's/\r*$/\r/' "$1" > "$2"; }
# quietly LOG COMMAND...: the output into WORK/LOG, shown when it fails.
quietly() {
  local log=$work/$1
  shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed: $* (all of its output in $log)"; }
}

say "$name.tar.gz: the source of $(git rev-parse --short HEAD)"
git archive --format=tar --prefix="$name/" HEAD | gzip -9n > "$out/$name.tar.gz"
tar -xzf "$out/$name.tar.gz" -C "$work"
source=$work/$name

say "erkp_${version}_amd64.deb: built and packaged as make package does"
quietly deb.log cmake -S "$source" -B "$work/deb" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Without libcups' headers the program would print to devices and files alone.
grep -q '^-- Printing to CUPS queues' "$work/deb.log" || fail "libcups' headers are missing (libcups2-dev)"
quietly deb.log cmake --build "$work/deb" -j "$jobs"
(cd "$work/deb" && quietly deb.log cpack -G DEB)
cp "$work/deb/erkp_${version}_amd64.deb" "$out/"

say "$name-linux-x64.tar.gz: the C++ runtime linked in, libcups loaded when it first prints"
LDFLAGS="-static-libstdc++ -static-libgcc" \
  quietly linux.log cmake -S "$source" -B "$work/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
quietly linux.log cmake --build "$work/linux" -j "$jobs" --target erkp
linux=$work/stage/$name-linux-x64
mkdir -p "$linux"
strip -o "$linux/erkp" "$work/linux/erkp"
cp "$source/docs/erkp.1" "$source/README.md" "$source/LICENSE" "$source/packaging/install.sh" "$linux/"
chmod 644 "$linux/erkp.1" "$linux/README.md" "$linux/LICENSE"
chmod 755 "$linux/erkp" "$linux/install.sh"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$work/stage" -cf - "$name-linux-x64" | gzip -9n > "$out/$name-linux-x64.tar.gz"

say "$name-windows-x64.zip: erkp.exe and its papers"
# Stripped by the linker, which alone leaves the header without a time.
LDFLAGS=-s quietly windows.log cmake -S "$source" -B "$work/windows" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
quietly windows.log cmake --build "$work/windows" -j "$jobs" --target erkp
windows=$work/stage/windows
mkdir -p "$windows"
cp "$work/windows/erkp.exe" "$windows/"
"$source/packaging/readme_windows.sh" "$source/README.md" > "$windows/README.txt"
crlf "$source/LICENSE" "$windows/LICENSE.txt"
crlf "$source/packaging/Setup.cmd" "$windows/Setup.cmd"
# Errors only: the page's warnings are the business of its own test.
mandoc -T html -W error "$source/docs/erkp.1" > "$windows/erkp.html"
settle "$windows"
zip_folder "$out/$name-windows-x64.zip" "$windows"

say "$name-windows-x64.msi: the installer"
"$source/packaging/msi.sh" "$version" "$windows" "$out/$name-windows-x64.msi"

say "$name-web.zip: the browser build's site"
mkdir -p "$work/stage/web"
cp -R "$site/." "$work/stage/web/"
settle "$work/stage/web"
zip_folder "$out/$name-web.zip" "$work/stage/web"

(cd "$out" && sha256sum -- $(ls | sort) > SHA256SUMS)
say "in $out:"
(cd "$out" && ls -l --time-style=+ | sed 1d)
