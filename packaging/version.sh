#!/bin/sh
# The version, from the one place it is set: project(erkp VERSION x.y.z) in
# CMakeLists.txt (of the folder above this one, or the one given).
#   packaging/version.sh [CMakeLists.txt]
set -eu
file=${1:-$(dirname "$0")/../CMakeLists.txt}
version=$(sed -n 's/^project(erkp VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$file")
[ -n "$version" ] || { echo "$0: no project(erkp VERSION ...) in $file" >&2; exit 1; }
echo "$version"
