#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks what a user would install:
# its name, its files, its dependencies, no maintainer scripts, and lintian's verdict.
#   check_package.sh <build folder> <cpack> <version, project()'s VERSION>
set -euo pipefail
build=$1
cpack=$2
version=$3
out=$(mktemp -d /tmp/tomeferry-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack"; }
deb=$out/tomeferry_${version}-1_amd64.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); made: $(ls "$out")"

expected_files="./
./usr/
./usr/bin/
./usr/bin/tomeferry -> ../lib/tomeferry/tomeferry
./usr/bin/tomeferry-publish
./usr/lib/
./usr/lib/tomeferry/
./usr/lib/tomeferry/SkinH_EL.so
./usr/lib/tomeferry/data/
./usr/lib/tomeferry/data/db1.mdb
./usr/lib/tomeferry/ini.ini
./usr/lib/tomeferry/installed
./usr/lib/tomeferry/tomeferry
./usr/share/
./usr/share/applications/
./usr/share/applications/tomeferry.desktop
./usr/share/doc/
./usr/share/doc/tomeferry/
./usr/share/doc/tomeferry/changelog.Debian.gz
./usr/share/doc/tomeferry/copyright
./usr/share/icons/
./usr/share/icons/hicolor/"
for size in 128 16 22 24 256 32 48 64; do
  expected_files+="
./usr/share/icons/hicolor/${size}x${size}/
./usr/share/icons/hicolor/${size}x${size}/apps/
./usr/share/icons/hicolor/${size}x${size}/apps/tomeferry.png"
done
expected_files+="
./usr/share/icons/hicolor/scalable/
./usr/share/icons/hicolor/scalable/apps/
./usr/share/icons/hicolor/scalable/apps/tomeferry.svg
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/tomeferry-publish.1.gz
./usr/share/man/man1/tomeferry.1.gz
./usr/share/metainfo/
./usr/share/metainfo/org.example.tomeferry.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | LC_ALL=C sort)
expected_sorted=$(LC_ALL=C sort <<< "$expected_files")
if [[ $files != "$expected_sorted" ]]; then
  diff <(echo "$expected_sorted") <(echo "$files") || true
  fail "the package's files differ (- expected, + found)"
fi
# Owned by root, and nothing writable by others.
if dpkg-deb -c "$deb" | awk '$2 != "root/root" || (substr($1, 1, 1) != "l" && substr($1, 9, 1) == "w")' | grep -q .; then
  fail "files not owned by root or writable by others"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for needed in "xdg-utils" "fonts-wqy-microhei | fonts-noto-cjk" "libc6 (" "libqt6widgets6 (" \
              "libqt6gui6 (" "libqt6core6 (" "libcurl4 (" "libmdb3 (" "libboost-regex1.74.0" \
              "qt6-translations-l10n" "ca-certificates"; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks '$needed': $depends"
done
# OpenGL is Qt's own dependency; naming it here means a binary links more than it uses.
[[ $depends != *libopengl0* && $depends != *libglx0* ]] || fail "Depends names OpenGL: $depends"
echo "Depends: $depends"

# Every version the package states is the one version number.
[[ $(dpkg-deb -f "$deb" Version) == "$version-1" ]] || fail "Version $(dpkg-deb -f "$deb" Version)"
dpkg-deb -x "$deb" "$out/root"
[[ $(iconv -f GBK -t UTF-8 "$out/root/usr/lib/tomeferry/ini.ini") == *"版本=$version"$'\r'* ]] ||
  fail "ini.ini does not record 版本=$version"
grep -q "<release version=\"$version\"" "$out/root/usr/share/metainfo/org.example.tomeferry.metainfo.xml" ||
  fail "the AppStream data has no release $version"
zcat "$out/root/usr/share/man/man1/tomeferry.1.gz" | grep -q "Tomeferry $version" ||
  fail "the manual page names another version"

dpkg-deb -e "$deb" "$out/control"
scripts=$(ls "$out/control" | grep -vx -e control -e md5sums || true)
[[ -z $scripts ]] || fail "maintainer scripts: $scripts"

# Not meant for the Debian archive, so there is no bug that its first upload closes.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" ||
  fail "lintian"
echo "package: passed"
