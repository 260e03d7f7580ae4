#!/bin/sh
# check_deb.sh BUILD_DIR VERSION PROGRAM...
#
# Makes the Debian package from BUILD_DIR as a user would (cpack -G DEB),
# into a directory of its own, and checks it as a clean machine would see
# it: its name, its dependencies from dpkg-shlibdeps, what it recommends
# (gnuplot-nox for the plots), its files, lintian
# without errors or warnings, and the programs unpacked from it: stripped,
# with the licence in --version and gmsim's messages pointing into the
# package's own examples. Exits 77 (skipped) without cpack, dpkg-deb or
# lintian.
set -u
build=$1 version=$2
shift 2
for tool in cpack dpkg-deb lintian readelf; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/out/gmtools_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/out")"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
case $depends in *libc6*) ;; *) fail "dependencies not worked out: '$depends'" ;; esac
# The plots need gnuplot: an install that pulls in what is recommended has it.
recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Recommends: $recommends"
for wanted in gnuplot-nox bash-completion; do
  echo "$recommends" | tr -d ' ' | tr ',' '\n' | grep -qx "$wanted" ||
    fail "the package does not recommend $wanted: '$recommends'"
done

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
for path in share/doc/gmtools/README.md share/doc/gmtools/LICENSE share/doc/gmtools/copyright \
            share/doc/gmtools/changelog.gz share/gmtools/examples/model_7100.toml; do
  grep -qx "./usr/$path" "$work/contents" || fail "missing /usr/$path"
done
for program in "$@"; do
  for path in "bin/$program" "share/man/man1/$program.1.gz" \
              "share/bash-completion/completions/$program"; do
    grep -qx "./usr/$path" "$work/contents" || fail "missing /usr/$path"
  done
done

lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1
status=$?
grep -v "running with root privileges" "$work/lintian"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$work/root"
for program in "$@"; do
  binary=$work/root/usr/bin/$program
  readelf -S "$binary" | grep -q '\.debug_' && fail "$program carries debug data"
  first=$("$binary" --version | head -n 1)
  [ "$first" = "$program (gmtools) $version" ] || fail "$program --version: $first"
  "$binary" --version | grep -qx "License MIT" || fail "$program --version has no licence line"
done
# The manual pages name the package's own paths, whatever the build's prefix.
for program in "$@"; do
  page=$(zcat "$work/root/usr/share/man/man1/$program.1.gz")
  case $page in *share/gmtools/examples*)
    case $page in *"/usr/share/gmtools/examples"*) ;; *) fail "$program.1 points elsewhere for the examples" ;; esac
  esac
  case $page in *"/usr/share/doc/gmtools/LICENSE"*) ;; *) fail "$program.1 does not name /usr/share/doc/gmtools/LICENSE" ;; esac
  case $page in *"/usr/local/"*) fail "$program.1 names the build's prefix /usr/local" ;; esac
done
message=$("$work/root/usr/bin/gmsim" "$work/none.toml" 2>&1)
case $message in
  *"see $work/root/usr/share/gmtools/examples for the format") ;;
  *) fail "gmsim points elsewhere: $message" ;;
esac
echo "$(basename "$deb"): good"
