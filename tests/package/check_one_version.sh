#!/usr/bin/env bash
# project()'s VERSION is the one version number: a copy of the sources configured with another
# one states it everywhere (the program folder's ini.ini, the AppStream release, the manual
# page, the package's name), and a second change reaches build/bin/ini.ini without the program
# being linked again. The copy is configured the way a plain build is, without a notice
# address, so it also shows that such a build names none.
#   check_one_version.sh <source folder> <cmake>
set -euo pipefail
source=$1
cmake=$2
work=$(mktemp -d /tmp/tomeferry-version-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

src=$work/source
build=$work/build
mkdir "$src"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf -

set_version() {
  sed -i -E "s/^project\\(Tomeferry VERSION [^ ]+ /project(Tomeferry VERSION $1 /" "$src/CMakeLists.txt"
  grep -q "^project(Tomeferry VERSION $1 " "$src/CMakeLists.txt" || fail "could not set version $1"
}

# The files a version reaches, made without compiling anything.
make_files() {
  "$cmake" --build "$build" --target tomeferry_program_files desktop_documents > "$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the program folder's files"; }
}

expect_version() {
  local version=$1
  [[ $(iconv -f GBK -t UTF-8 "$build/bin/ini.ini") == *"版本=$version"$'\r'* ]] ||
    fail "build/bin/ini.ini records $(iconv -f GBK -t UTF-8 "$build/bin/ini.ini" | tr '\r\n' '  '), not 版本=$version"
  grep -q "<release version=\"$version\"" "$build/desktop/org.example.tomeferry.metainfo.xml" ||
    fail "the AppStream release is not $version"
  zcat "$build/desktop/tomeferry.1.gz" | grep -q "Tomeferry $version" || fail "the manual page is not $version"
  grep -q "set(CPACK_PACKAGE_VERSION \"$version\")" "$build/CPackConfig.cmake" ||
    fail "the package is not version $version"
}

set_version 7.3.1
"$cmake" -S "$src" -B "$build" -G Ninja > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure"; }
grep -q '^TOMEFERRY_NOTICE_URL:STRING=$' "$build/CMakeCache.txt" ||
  fail "a build that names no notice page has one: $(grep '^TOMEFERRY_NOTICE_URL' "$build/CMakeCache.txt")"
make_files
expect_version 7.3.1

set_version 7.4
make_files
expect_version 7.4
echo "one version: passed"
