#!/usr/bin/env bash
# Checks the release files that make dist left (run by make test-release):
#   packaging/test_release.sh OUT WORK SITE
# with make dist's OUT, WORK and SITE.  Makes them a second time, in folders
# of their own beside WORK, to compare the bytes; runs the tests of the
# source tarball's build in WORK; installs the Windows files under wine in
# a wine prefix of its own (WORK/wine, with WORK/home as the user's home,
# so that nothing reaches the real one); and runs the browser tests against
# the web zip's site.  Every check is made; the run fails when any did.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 OUT WORK SITE" >&2; exit 2; }
here=$(realpath "$(dirname "$0")")
top=$(realpath "$here/..")
out=$(realpath "$1")
work=$(realpath "$2")
site=$(realpath -m "$3")
jobs=${JOBS:-$(nproc)}
# The make that runs the browser tests; kept from the builds below, whose
# own makes would take it for themselves.
make=${MAKE:-make}
unset MAKE
version=$("$here/version.sh")
name=erkp-$version
export LC_ALL=C TZ=UTC

failures=0
ok() { printf 'test-release: ok: %s\n' "$*"; }
bad() { printf 'test-release: FAILED: %s\n' "$*" >&2; failures=$((failures + 1)); }
# check WHAT COMMAND...: ok when COMMAND succeeds.
check() { local what=$1; shift; if "$@"; then ok "$what"; else bad "$what"; fi; }
# same_list WHAT EXPECTED ACTUAL: two lists of names, one a line.
same_list() {
  if [ "$2" = "$3" ]; then ok "$1"; else bad "$1:"; diff <(echo "$2") <(echo "$3") >&2 || true; fi
}

for tool in dpkg-deb unzip msiextract lnkinfo wine wineboot wineserver winepath x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "test-release: $tool is missing (.ci/run installs it)" >&2; exit 1; }
done

tar_gz=$name.tar.gz
linux_tar=$name-linux-x64.tar.gz
deb=erkp_${version}_amd64.deb
windows_zip=$name-windows-x64.zip
msi=$name-windows-x64.msi
web_zip=$name-web.zip
released=$(printf '%s\n' "$tar_gz" "$linux_tar" "$deb" "$windows_zip" "$msi" "$web_zip" | sort)
scratch=$work/check
built_from=$(git get-tar-commit-id < <(gzip -dc "$out/$tar_gz"))
[ "$built_from" = "$(git -C "$top" rev-parse HEAD)" ] ||
  { echo "test-release: $out is of $built_from, not of the commit checked out: make dist again" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"

# ------------------------------------------------------------- the sums
same_list "dist/ holds the release files and SHA256SUMS" \
  "$(printf '%s\n' $released SHA256SUMS | sort)" "$(ls "$out" | sort)"
same_list "SHA256SUMS names each release file once" "$released" "$(awk '{ print $2 }' "$out/SHA256SUMS" | sort)"
sums_hold() { (cd "$out" && sha256sum --quiet --check SHA256SUMS); }
check "every sum in SHA256SUMS is right" sums_hold

# ------------------------------------------------------- reproducibility
again=$work-again
"$here/dist.sh" "$again/dist" "$again/work" "$site" > "$scratch/again.log" 2>&1 ||
  { cat "$scratch/again.log" >&2; bad "a second make dist"; }
for file in $released; do
  [ "$file" = "$msi" ] && continue
  check "$file: the same bytes from a second make dist" cmp "$out/$file" "$again/dist/$file"
done
# in_msi MSI FOLDER: the path of erkp.exe as unpacked from MSI into FOLDER.
in_msi() { mkdir -p "$2" && msiextract -C "$2" "$1" >/dev/null && find "$2" -name erkp.exe; }
same_program() { cmp "$(in_msi "$out/$msi" "$scratch/msi-a")" "$(in_msi "$again/dist/$msi" "$scratch/msi-b")"; }
check "$msi: the same erkp.exe from a second make dist" same_program
rm -rf "$again"

# ----------------------------------------------------------- the source
same_list "$tar_gz holds exactly git ls-files under $name/" \
  "$(cd "$top" && git ls-files | sort)" \
  "$(tar -tzf "$out/$tar_gz" | grep -v '/$' | sed "s|^$name/||" | sort)"
# make dist built the Debian package from this tarball, tests and all.
check "$tar_gz, unpacked and built, passes its tests" \
  ctest --test-dir "$work/deb" -j "$jobs" --output-on-failure

# ------------------------------------------------------------- Linux
mkdir -p "$scratch/linux"
tar -xzf "$out/$linux_tar" -C "$scratch/linux"
linux=$scratch/linux/$name-linux-x64
same_list "$linux_tar holds the program, its page, README, LICENSE and install.sh" \
  "$(printf '%s\n' "$name-linux-x64/" "$name-linux-x64/"{LICENSE,README.md,erkp,erkp.1,install.sh})" \
  "$(tar -tzf "$out/$linux_tar")"
same_list "the Linux program needs the C library alone (libstdc++, libgcc linked in, libcups loaded later)" \
  "$(printf '%s\n' ld-linux-x86-64.so.2 libc.so.6)" \
  "$(readelf -d "$linux/erkp" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)"
check "the Linux program loads libcups.so.2 to print to CUPS" grep -qa 'libcups\.so\.2' "$linux/erkp"
names_version() { "$@" --version | grep -F "$version" >/dev/null; }
check "the Linux program names its version" names_version "$linux/erkp"
prefix=$scratch/prefix
"$linux/install.sh" "$prefix" > /dev/null
same_list "install.sh puts them under the prefix" \
  "$(printf '%s\n' bin/erkp share/doc/erkp/LICENSE share/doc/erkp/README.md share/man/man1/erkp.1)" \
  "$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
check "the installed program runs" names_version "$prefix/bin/erkp"
"$linux/install.sh" --uninstall "$prefix" > /dev/null
same_list "install.sh --uninstall takes them away" "" "$(find "$prefix" -type f)"

mkdir -p "$scratch/deb"
dpkg-deb -x "$out/$deb" "$scratch/deb"
same_list "$deb: program, manual page, changelog and copyright where Debian keeps them" \
  "$(printf '%s\n' usr/bin/erkp usr/share/doc/erkp/changelog.gz usr/share/doc/erkp/copyright \
       usr/share/man/man1/erkp.1.gz)" \
  "$(cd "$scratch/deb" && find . -type f | sed 's|^\./||' | sort)"
check "$deb: package erkp $version, amd64" \
  test "$(dpkg-deb -f "$out/$deb" Package Version Architecture | tr '\n' ' ')" \
       = "Package: erkp Version: $version Architecture: amd64 "
check "$deb: its program runs" names_version "$scratch/deb/usr/bin/erkp"
deb_depends_on() { [[ ", $(dpkg-deb -f "$out/$deb" Depends)," =~ ,\ $1[\ ,] ]]; }
check "$deb: depends on libcups2, which its program loads" deb_depends_on libcups2

# ----------------------------------------------------------- Windows
same_list "$windows_zip holds erkp.exe, README.txt, LICENSE.txt, erkp.html and Setup.cmd" \
  "$(printf '%s\n' LICENSE.txt README.txt Setup.cmd erkp.exe erkp.html)" "$(unzip -Z1 "$out/$windows_zip")"
zipped="$scratch/My lists"
mkdir -p "$zipped"
unzip -q "$out/$windows_zip" -d "$zipped"
crlf_only() { ! grep -qv $'\r$' "$1"; }
for text in README.txt LICENSE.txt Setup.cmd; do
  check "$text ends every line with CR LF" crlf_only "$zipped/$text"
done
check "README.txt has the README's Windows section" grep -q $'^Windows\r$' "$zipped/README.txt"
no_time_stamp() { x86_64-w64-mingw32-objdump -p "$1" | grep $'^Time/Date\t*Thu Jan  1 00:00:00 1970$' >/dev/null; }
check "erkp.exe has no time stamp in its header" no_time_stamp "$zipped/erkp.exe"
check "the .msi installs the zip's erkp.exe" cmp "$zipped/erkp.exe" "$(in_msi "$out/$msi" "$scratch/msi-a")"

# Wine, with a prefix and a home of this run's own (wine makes Documents
# a link to the home), no Mono or Gecko to look for, no desktop menus; one
# wine server for all of it, ended with the run.
wine_env=(env WINEPREFIX="$work/wine" WINEDEBUG=-all HOME="$work/home"
          WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
rm -rf "$work/wine" "$work/home"
mkdir -p "$work/home"
"${wine_env[@]}" wineboot -i </dev/null >/dev/null 2>&1
"${wine_env[@]}" wineserver -p </dev/null >/dev/null 2>&1 || true
trap '"${wine_env[@]}" wineserver -k 2>/dev/null || true' EXIT
# win COMMAND...: a Windows command, with a minute to end.
win() { timeout 60 "${wine_env[@]}" wine "$@"; }
windows_path() { "${wine_env[@]}" winepath -w "$1"; }
# Where a Windows folder is for Linux.
unix_folder() { "${wine_env[@]}" winepath -u "$(win cmd /c echo "$1" | tr -d '\r')" | sed 's|/$||'; }

config=$zipped/ERKP.CFG
# setup ANSWERS ARGUMENTS...: Setup.cmd started from another folder, as
# Explorer may, with ANSWERS on its input.
setup() {
  local answers=$1
  shift
  printf '%s' "$answers" | (cd "$scratch" && win cmd /c call "$(windows_path "$zipped/Setup.cmd")" "$@") \
    >/dev/null 2>&1 || true
}
holds() { test "$(cat "$config" 2>/dev/null)" = "$1"; }
if win "$zipped/erkp.exe" --help 2>&1 | grep -- --setup >/dev/null; then
  setup $'Jane Doe\r\nDoe Plumbing, Inc.\r\n'
  check "Setup.cmd asks for the owner and writes ERKP.CFG in its own folder" \
    holds $'Jane Doe\r\n"Doe Plumbing, Inc."\r'
  setup $'N\r\n'
  check "Setup.cmd, answered N, leaves an ERKP.CFG as it was" holds $'Jane Doe\r\n"Doe Plumbing, Inc."\r'
  setup '' --force "John Roe" "Roe Repairs"
  check "Setup.cmd --force NAME COMPANY replaces it" holds $'John Roe\r\nRoe Repairs\r'
else
  bad "erkp.exe --help does not mention --setup, which Setup.cmd and the installer's shortcut call"
fi

# The installer: first the release, then a newer one over it, then removed.
newer=$(echo "$version" | awk -F. '{ print $1 "." $2 "." $3 + 1 }')
mkdir -p "$scratch/newer"
(cd "$zipped" && cp erkp.exe LICENSE.txt erkp.html "$scratch/newer/")
"$here/msi.sh" "$newer" "$scratch/newer" "$scratch/erkp-$newer.msi"

programs=$(unix_folder '%LOCALAPPDATA%')/Programs/Errandkeeper\ Today
lists=$(unix_folder '%USERPROFILE%')/Documents/Errandkeeper\ Today
menu=$(unix_folder '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs/Errandkeeper\ Today
programs_win=$(windows_path "$programs")
lists_win=$(windows_path "$lists")
user_path() { win reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
listed() { win uninstaller --list | tr -d '\r' | grep -c '|||Errandkeeper Today$' || true; }
# lnk FILE FIELD: a field of what lnkinfo reads in a shortcut.
lnk() { lnkinfo "$menu/$1" | sed -n "s/^[[:space:]]*$2[[:space:]]*: //p"; }

check "msiexec /i $msi, quiet" win msiexec /i "$(windows_path "$out/$msi")" /qn
same_list "erkp.exe, its licence and manual in the user's programs folder" \
  "$(printf '%s\n' LICENSE.txt erkp.exe erkp.html)" "$(ls "$programs" 2>/dev/null)"
check "the lists folder in Documents" test -d "$lists"
same_list "the Start-menu folder holds both shortcuts, the manual and the licence" \
  "$(printf '%s\n' 'Errandkeeper Today licence.lnk' 'Errandkeeper Today manual.lnk' 'Errandkeeper Today.lnk' \
       'Set up Errandkeeper Today.lnk')" "$(ls "$menu" 2>/dev/null)"
same_list '"Errandkeeper Today" runs cmd /k erkp.exe in the lists folder' \
  "$(printf '%s\n' 'C:\windows\system32\cmd.exe' "/k \"\"${programs_win}\\erkp.exe\"\"" "$lists_win\\")" \
  "$(lnk 'Errandkeeper Today.lnk' 'Local path'; lnk 'Errandkeeper Today.lnk' 'Command line arguments'
     lnk 'Errandkeeper Today.lnk' 'Working directory')"
same_list '"Set up Errandkeeper Today" runs erkp.exe --setup in the lists folder, and waits' \
  "$(printf '%s\n' 'C:\windows\system32\cmd.exe' "/c \"\"${programs_win}\\erkp.exe\" --setup & pause\"" "$lists_win\\")" \
  "$(lnk 'Set up Errandkeeper Today.lnk' 'Local path'; lnk 'Set up Errandkeeper Today.lnk' 'Command line arguments'
     lnk 'Set up Errandkeeper Today.lnk' 'Working directory')"
same_list "the manual's and the licence's shortcuts" \
  "$(printf '%s\n' "$programs_win\\erkp.html" "$programs_win\\LICENSE.txt")" \
  "$(lnk 'Errandkeeper Today manual.lnk' 'Local path'; lnk 'Errandkeeper Today licence.lnk' 'Local path')"
same_list "the user's PATH ends with the programs folder" "$programs_win\\" "$(user_path)"
check "in the list of programs" test "$(listed)" = 1
from_path() { (cd "$scratch" && win cmd /c erkp --version) | grep -F "$version" >/dev/null; }
check "erkp --version runs from the PATH" from_path

check "msiexec /i a newer one ($newer) over it, quiet" win msiexec /i "$(windows_path "$scratch/erkp-$newer.msi")" /qn
installed_as() {
  win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    grep -A 3 -x ' *DisplayName *REG_SZ *Errandkeeper Today' | sed -n 's/^ *DisplayVersion *REG_SZ *//p'
}
check "the list of programs holds the newer one alone" test "$(listed)" = 1
same_list "the installed version is $newer" "$newer" "$(installed_as)"
same_list "the PATH entry is there once" "$programs_win\\" "$(user_path)"
check "erkp.exe is still in place" test -f "$programs/erkp.exe"

check "msiexec /x removes the newer one, quiet" win msiexec /x "$(windows_path "$scratch/erkp-$newer.msi")" /qn
check "the programs folder is gone" test ! -e "$programs"
check "the Start-menu folder is gone" test ! -e "$menu"
same_list "the PATH entry is gone" "" "$(user_path)"
no_key() { ! win reg query "$1" >/dev/null 2>&1; }
check "the shortcuts' registry key is gone" no_key 'HKCU\Software\Errandkeeper Today'
check "gone from the list of programs" test "$(listed)" = 0
check "the empty lists folder stays" test -d "$lists"

# Removed with lists in its folder, the release's own .msi leaves them.
win msiexec /i "$(windows_path "$out/$msi")" /qn || bad "msiexec /i $msi a second time"
printf 'Jane Doe\r\nDoe Plumbing\r\n' > "$lists/ERKP.CFG"
printf '"Call Mrs. Alvarez","about her water heater"\r\n' > "$lists/TD122493.DAT"
check "msiexec /x $msi, quiet" win msiexec /x "$(windows_path "$out/$msi")" /qn
check "the programs folder is gone again" test ! -e "$programs"
same_list "the lists folder keeps its lists" "$(printf '%s\n' ERKP.CFG TD122493.DAT)" "$(ls "$lists")"

# --------------------------------------------------------------- the web
same_list "$web_zip holds exactly the site of make web" \
  "$(cd "$site" && find . -type f | sed 's|^\./||' | sort)" "$(unzip -Z1 "$out/$web_zip" | sort)"
mkdir -p "$scratch/site"
unzip -q "$out/$web_zip" -d "$scratch/site"
check "the web zip's site, served on 127.0.0.1, runs the browser tests' typical run" \
  $make -s -C "$top" test-web WEB_SITE="$scratch/site" WEB_TEST_FLAGS=--test-name-pattern=typical

if [ "$failures" -gt 0 ]; then
  echo "test-release: $failures failed" >&2
  exit 1
fi
echo "test-release: every check passed"
