#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks what it holds and declares:
# the file list (programs, data, desktop entry, icons, metainfo, udev rule, manual page,
# completion; nothing outside /usr, no build paths), the control fields of `dpkg-deb --info`, the
# desktop entry and metainfo (when their validators are installed), and that the packaged
# program finds its data below its own prefix.
#     check-package.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "check-package: $tool missing, skipped"; exit 77; }
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$build/package"
if ! (cd "$build" && cpack -G DEB --config CPackConfig.cmake >"$build/package-cpack.log" 2>&1); then
  cat "$build/package-cpack.log"
  echo "FAIL: cpack did not build the package"
  exit 1
fi
debs=("$build"/package/kestrune_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one kestrune_*.deb in $build/package"; exit 1; }
deb=${debs[0]}
echo "package: $deb ($(du -h "$deb" | cut -f1))"

# ---- File list
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expect_file() { grep -qxF "$1" <<<"$contents" || fail "the package lacks $1"; }
for f in /usr/bin/kestrune /usr/bin/kestrunectl \
         /usr/share/kestrune/DefaultData/Language.config \
         /usr/share/kestrune/skin/res.xml /usr/share/kestrune/skin/lan_en.xml /usr/share/kestrune/skin/lan_cn.xml \
         /usr/share/kestrune/skin/main.xml /usr/share/kestrune/skin/style.qss \
         /usr/share/applications/com.kestrune.Configurator.desktop \
         /usr/share/metainfo/com.kestrune.Configurator.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/kestrune.svg \
         /usr/lib/udev/rules.d/60-kestrune.rules \
         /usr/share/man/man1/kestrunectl.1.gz \
         /usr/share/bash-completion/completions/kestrunectl; do
  expect_file "$f"
done
for size in 16 22 24 32 48 64 128 256; do expect_file "/usr/share/icons/hicolor/${size}x${size}/apps/kestrune.png"; done
grep -q '^/usr/share/kestrune/SDK/.*/substitute/libosConfLib.so$' <<<"$contents" || fail "the package lacks the substitute audio library"
outside=$(grep -v -e '^/usr/' -e '^/$' -e '^/usr$' <<<"$contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"
for pattern in '/include/' '/test_' 'CMakeFiles' '/usr/local' 'kestrune_iconrender' '\.a$'; do
  stray=$(grep -E -- "$pattern" <<<"$contents")
  [ -z "$stray" ] || fail "files that belong to the build, not the package: $stray"
done

# ---- Control fields
info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kestrune ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for need in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6network6 libqt6dbus6 \
            libhidapi-hidraw0 libudev1 libjsoncpp libcurl4 libx11-6 libxtst6 fonts-noto-cjk; do
  grep -q -- "$need" <<<"$depends" || fail "Depends lacks $need: $depends"
done
grep -q 'postinst' <<<"$info" || fail "no postinst (udev reload)"
grep -q 'postrm' <<<"$info" || fail "no postrm"
echo "Depends: $depends"

# ---- Desktop entry and metainfo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/com.kestrune.Configurator.desktop" || fail "desktop entry invalid"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/com.kestrune.Configurator.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "metainfo invalid"; }
fi
grep -q '^Exec=kestrune$' "$work/root/usr/share/applications/com.kestrune.Configurator.desktop" || fail "desktop Exec"
grep -q '^Icon=kestrune$' "$work/root/usr/share/applications/com.kestrune.Configurator.desktop" || fail "desktop Icon"
zcat "$work/root/usr/share/man/man1/kestrunectl.1.gz" | grep -q '^\.SH VERBS' || fail "manual page lacks its verbs"

# ---- The packaged programs run from their own prefix, in any folder
"$work/root/usr/bin/kestrunectl" version >/dev/null || fail "packaged kestrunectl does not run"
where=$(cd / && env -u KESTRUNE_DATA_DIR "$work/root/usr/bin/kestrunectl" --debug version 2>&1 >/dev/null | sed -n 's/^program data: //p')
[ "$where" = "$work/root/usr/share/kestrune" ] || fail "packaged kestrunectl takes its data from '$where'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
