#!/usr/bin/env bash
# Builds the Windows installer from the files of the Windows zip:
#   packaging/msi.sh VERSION FILES OUT.msi
# FILES is the folder holding erkp.exe, LICENSE.txt and erkp.html.  Needs
# Debian's wixl and msitools.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 VERSION FILES OUT.msi" >&2; exit 2; }
version=$1
files=$2
out=$(realpath -m "$3")
wxs=$(realpath "$(dirname "$0")/erkp.wxs")

# wixl takes the files' names as the sources give them, from where it runs.
(cd "$files" && wixl --arch x64 --define Version="$version" --output "$out" "$wxs")

# What wixl 0.101 cannot say: the program's folder at the end of the user's
# PATH, set at install and taken out again on removal ("=-" before the
# name; "[~];" appends to what is there), and the lists folder kept on
# removal (Attributes 272: 64-bit, permanent).
msibuild "$out" \
  -q "CREATE TABLE Environment (Environment CHAR(72) NOT NULL, Name CHAR(255) NOT NULL LOCALIZABLE,
      Value CHAR(255) LOCALIZABLE, Component_ CHAR(72) NOT NULL PRIMARY KEY Environment)" \
  -q "INSERT INTO Environment (Environment, Name, Value, Component_)
      VALUES ('UserPath', '=-PATH', '[~];[INSTALLDIR]', 'Program')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "UPDATE Component SET Attributes = 272 WHERE Component = 'ListsFolder'"

# An UPDATE that finds no row succeeds: read both changes back.
msiinfo export "$out" Component | grep "^ListsFolder	.*	272	" >/dev/null ||
  { echo "$0: the lists folder's component is not permanent in $out" >&2; exit 1; }
msiinfo export "$out" Environment | grep "^UserPath	=-PATH	" >/dev/null ||
  { echo "$0: no PATH entry in $out" >&2; exit 1; }
