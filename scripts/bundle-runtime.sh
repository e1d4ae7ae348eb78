#!/usr/bin/env bash
# Makes a staged release folder carry the libraries its programs need:
#   bundle-runtime.sh RELEASE QT_PLUGIN_DIR
# Copies the toolkit's X11 and Wayland platform plug-ins (and the plug-ins
# those load: GL integration, Wayland shells, decorations, input methods)
# into RELEASE/zem-setup-runtime/plugins, then every library the programs
# and plug-ins need, directly or through each other, into
# RELEASE/zem-setup-runtime/lib, except the libraries every desktop system
# has (is_system_library); sets the run paths ($ORIGIN) so that each finds
# the others there, and writes RELEASE/qt.conf pointing the toolkit at its
# plug-ins, with Qt's translations and SDL2 (loaded at run time). The
# list is computed from the binaries themselves (readelf for
# what each needs, the dynamic loader's answer for where it is), so a
# library the programs start to use is carried without a change here.
set -euo pipefail

fail() { echo "bundle-runtime.sh: $*" >&2; exit 1; }
[ $# = 2 ] || { echo "usage: bundle-runtime.sh RELEASE QT_PLUGIN_DIR" >&2; exit 2; }
release=$(cd "$1" && pwd -P)
plugin_src=$2
for tool in patchelf readelf objcopy objdump ldd; do command -v "$tool" >/dev/null || fail "$tool is needed (Debian: patchelf, binutils, libc-bin)"; done
[ -d "$plugin_src/platforms" ] || fail "no platform plug-ins in $plugin_src"

runtime=$release/zem-setup-runtime
rm -rf -- "$runtime"
mkdir -p "$runtime/lib" "$runtime/plugins"

# Libraries that stay the system's: the C library and the compiler's
# run-time, the core X11 and Wayland client libraries, fontconfig and
# freetype, the GL dispatch libraries, gbm and drm (they load the machine's
# graphics driver), and the sound libraries. The xcb extension and utility libraries and xkbcommon-x11 are
# carried: desktops install them as separate packages, and the X11
# plug-in does not load when one is missing.
is_system_library() {
  case $1 in
    ld-linux*.so* | libc.so.* | libm.so.* | libmvec.so.* | libpthread.so.* | libdl.so.* | librt.so.* | \
      libresolv.so.* | libutil.so.* | libanl.so.* | libstdc++.so.* | libgcc_s.so.*) return 0 ;;
    libX11.so.* | libX11-xcb.so.* | libxcb.so.* | libXau.so.* | libXdmcp.so.* | libXext.so.* | \
      libXrender.so.* | libXfixes.so.* | libXi.so.* | libXcursor.so.* | libXrandr.so.* | \
      libXinerama.so.* | libSM.so.* | libICE.so.* | libxkbcommon.so.* | libwayland-*.so.*) return 0 ;;
    libfontconfig.so.* | libfreetype.so.*) return 0 ;;
    libGL.so.* | libEGL.so.* | libGLX.so.* | libGLdispatch.so.* | libOpenGL.so.* | libGLESv2.so.* | \
      libgbm.so.* | libdrm.so.*) return 0 ;;
    # SDL2's sound: the clients of the system's own sound server and ALSA
    # plug-ins, which must match them.
    libasound.so.* | libpulse.so.* | libpulse-simple.so.*) return 0 ;;
  esac
  return 1
}

# The plug-ins: both window systems, with what each loads by name.
plugins=(
  platforms/libqxcb.so platforms/libqwayland-generic.so platforms/libqwayland-egl.so
  xcbglintegrations wayland-shell-integration wayland-decoration-client
  wayland-graphics-integration-client/libqt-plugin-wayland-egl.so platforminputcontexts
)
queue=()
for p in "${plugins[@]}"; do
  [ -e "$plugin_src/$p" ] || fail "$plugin_src/$p is missing (Debian: qt6-qpa-plugins, qt6-wayland)"
  if [ -d "$plugin_src/$p" ]; then
    for f in "$plugin_src/$p"/*.so; do
      install -D -m 644 "$f" "$runtime/plugins/$p/$(basename "$f")"
      queue+=("$f")
    done
  else
    install -D -m 644 "$plugin_src/$p" "$runtime/plugins/$p"
    queue+=("$plugin_src/$p")
  fi
done
queue+=("$release/zem-setup" "$release/zem-setup-cli")

# SDL2 is loaded by the window at run time (dlopen) for gamepads, so no
# binary names it: carried by name, with what it needs. The window runs
# without it where it cannot be loaded.
sdl=libSDL2-2.0.so.0
sdl_path=$(ldconfig -p 2>/dev/null | awk -v n="$sdl" '$1 == n && /x86-64/ { print $NF; exit }')
[ -n "$sdl_path" ] || for d in /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib; do
  [ -e "$d/$sdl" ] && { sdl_path=$d/$sdl; break; }
done
[ -n "$sdl_path" ] || fail "$sdl is not found on this system (Debian: libsdl2-2.0-0)"

# Breadth-first over what each object needs; each library once, by the name
# it is asked for, copied from where the loader finds it on this system.
declare -A carried=([$sdl]=1)
cp -L -- "$sdl_path" "$runtime/lib/$sdl"
chmod 644 "$runtime/lib/$sdl"
queue+=("$sdl_path")
while [ ${#queue[@]} -gt 0 ]; do
  obj=${queue[0]}
  queue=("${queue[@]:1}")
  declare -A where=()
  while read -r name arrow path _; do
    [ "$arrow" = "=>" ] && where[$name]=$path
  done < <(ldd "$obj" 2>/dev/null)
  while read -r name; do
    is_system_library "$name" && continue
    [ -z "${carried[$name]:-}" ] || continue
    path=${where[$name]:-}
    [ -n "$path" ] && [ "$path" != not ] || fail "$obj needs $name, which is not found on this system"
    carried[$name]=1
    cp -L -- "$path" "$runtime/lib/$name"
    chmod 644 "$runtime/lib/$name"
    queue+=("$path")
  done < <(readelf -d "$obj" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  unset where
done

# Run paths: each object finds the carried libraries relative to itself.
for prog in zem-setup zem-setup-cli; do
  patchelf --set-rpath '$ORIGIN/zem-setup-runtime/lib' "$release/$prog"
done
for f in "$runtime"/lib/*; do patchelf --set-rpath '$ORIGIN' "$f"; done
while IFS= read -r -d '' f; do
  patchelf --set-rpath '$ORIGIN/../../lib' "$f"
done < <(find "$runtime/plugins" -name '*.so' -print0)

# The copies' links to the system's debug files go: they name files of
# another path, and valgrind gives up on a library whose link patchelf has
# moved.
while IFS= read -r -d '' f; do
  objcopy --remove-section=.gnu_debuglink "$f"
done < <(find "$runtime" -type f -print0)

# Qt's own texts (the buttons of a question box, "Ja"/"Nein") in the
# languages of the tool's interface.
translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)
mkdir -p "$runtime/translations"
for lang in de cs fr; do
  [ -f "$translations/qtbase_$lang.qm" ] || fail "$translations/qtbase_$lang.qm is missing (Debian: qt6-translations-l10n)"
  install -m 644 "$translations/qtbase_$lang.qm" "$runtime/translations/"
done

# The newest C library version anything carried asks for: the install
# compares it with the system's before anything else.
glibc_needed=$( { find "$release/zem-setup" "$release/zem-setup-cli" "$runtime" -type f \( -perm -u+x -o -name '*.so*' \) -print0 |
  xargs -0 objdump -T 2>/dev/null || true; } | { grep -o 'GLIBC_[0-9][0-9.]*' || true; } | sed 's/GLIBC_//' | sort -uV | tail -n1)
[ -n "$glibc_needed" ] || fail "could not read the C library version the programs need"
echo "$glibc_needed" >"$runtime/glibc-needed"

# Read by the toolkit from the program's folder; relative to that folder.
cat >"$release/qt.conf" <<'CONF'
[Paths]
Prefix = zem-setup-runtime
Plugins = plugins
Translations = translations
CONF
echo "bundle-runtime.sh: ${#carried[@]} libraries and $(find "$runtime/plugins" -name '*.so' | wc -l) plug-ins carried"
