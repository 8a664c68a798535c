#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows, the libraries the program and its tests
# link: zlib, libpng, FreeType, pixman, cairo (PDF surface, FreeType fonts),
# SQLite, SQLiteCpp, libxlsxwriter, GoogleTest, poppler (the tests' PDF
# reader) and Qt base
# (Core, Gui, Widgets, the windows and offscreen platform plugins, the
# windowsvista style). Each comes from the Debian source package pinned in
# sources.txt, fetched with apt-get through a source list of this script's
# own, so that the machine's package sources and lists stay untouched.
#
# Everything lands in build/windows-deps/<key>/prefix (see common.sh). A
# library is built again only when its recipe below, or the recipe of one it
# uses, changes; a second run with nothing changed only checks and returns.
# Boost is used for its headers alone, which are the same on every system:
# the prefix links to the build machine's /usr/include/boost.
#
#   FAKTURI_JOBS (default 6): parallel jobs; FAKTURI_QT_JOBS (default 12) for Qt.
set -euo pipefail
source "$(dirname "$0")/common.sh"

jobs=${FAKTURI_JOBS:-6}
qt_jobs=${FAKTURI_QT_JOBS:-12}
cc=$host-gcc-posix
cxx=$host-g++-posix
mkdir -p "$deps_prefix"/{bin,lib/pkgconfig,include} "$deps_cache"/{logs,stamps,work}

# --- Sources -----------------------------------------------------------------

apt_dir=$deps_root/apt
apt_opts=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o Debug::NoLocking=1
  -q
)
[[ $(id -u) -eq 0 ]] && apt_opts+=(-o APT::Sandbox::User=root)
# Once per run of this script: the steps run in subshells, so a file marks it.
apt_marker=$apt_dir/updated-by-$$
trap 'rm -f "$apt_marker"' EXIT

apt_update_once() {
  [[ -e $apt_marker ]] && return
  mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial}
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main"
  } >"$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" update >"$deps_cache/logs/apt-update.log" 2>&1 ||
    { tail -n 20 "$deps_cache/logs/apt-update.log" >&2; exit 1; }
  touch "$apt_marker"
}

pinned_version() {
  local version
  version=$(sed -n "s/^$1=//p" "$windows_dir/sources.txt")
  [[ -n $version ]] || { echo "deps.sh: $1 is not in sources.txt" >&2; exit 1; }
  echo "$version"
}

# Downloads the pinned source package once into build/windows-deps/sources.
# A mirror that serves a package's upstream tarball but no longer its Debian
# changes leaves the package usable as upstream ships it; that is said in
# the log and in the folder (a file named orig-only).
download() {
  local pkg=$1 version dir
  version=$(pinned_version "$pkg")
  dir=$deps_root/sources/${pkg}_${version#*:}
  if [[ ! -e $dir/complete ]]; then
    apt_update_once
    rm -rf "$dir" && mkdir -p "$dir"
    if ! (cd "$dir" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$version" >&2); then
      if compgen -G "$dir/*.dsc" >/dev/null && compgen -G "$dir/*.orig.tar.*" >/dev/null; then
        echo "deps.sh: warning: the mirror has no Debian changes for $pkg $version;" \
          "building its upstream tarball" | tee -a "$deps_cache/logs/warnings.log" >&2
        touch "$dir/orig-only"
      else
        echo "deps.sh: cannot fetch $pkg=$version (pinned in sources.txt)" >&2
        exit 1
      fi
    fi
    touch "$dir/complete"
  fi
  echo "$dir"
}

# Unpacks the package into the step's work folder, Debian's patches applied;
# prints the source folder.
unpack() {
  local dir
  dir=$(download "$1")
  rm -rf "$work/src"
  if [[ -e $dir/orig-only ]]; then
    mkdir -p "$work/src"
    tar -xf "$(compgen -G "$dir/*.orig.tar.*" | head -n 1)" -C "$work/src" --strip-components=1
  else
    dpkg-source --no-copy -x "$(compgen -G "$dir/*.dsc")" "$work/src" >"$work/unpack.log"
  fi
  echo "$work/src"
}

# --- Build helpers -----------------------------------------------------------

cmake_project() { # source folder, then options
  local src=$1
  shift
  cmake -G Ninja -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFAKTURI_WINDOWS_DEPS="$deps_prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps_prefix" "$@"
  cmake --build "$work/build" -j "$jobs"
  cmake --install "$work/build"
}

autotools_env() {
  export CC=$cc CXX=$cxx AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip
  export WINDRES=$host-windres RC=$host-windres
  export CPPFLAGS="-I$deps_prefix/include" LDFLAGS="-L$deps_prefix/lib"
  export PKG_CONFIG_LIBDIR=$deps_prefix/lib/pkgconfig PKG_CONFIG_PATH=
}

# --- Recipes -----------------------------------------------------------------
# Each build_<name> runs in a fresh work folder ($work) with its output in
# $deps_cache/logs/<name>.log.

build_zlib() {
  local src objects=()
  src=$(unpack zlib)
  # Debian's tarball has no win32/ folder, which zlib's own Windows builds
  # need; the library is fifteen C files and one DLL.
  for name in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
    infback inffast inflate inftrees trees uncompr zutil; do
    "$cc" -O2 -I"$src" -c "$src/$name.c" -o "$work/$name.o"
    objects+=("$work/$name.o")
  done
  "$cc" -shared -o "$deps_prefix/bin/zlib1.dll" "${objects[@]}" \
    -Wl,--out-implib,"$deps_prefix/lib/libz.dll.a"
  cp "$src/zlib.h" "$src/zconf.h" "$deps_prefix/include/"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  cat >"$deps_prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$deps_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_libpng() {
  local src
  src=$(unpack libpng1.6)
  cmake_project "$src" -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF
}

build_freetype() {
  local src
  src=$(unpack freetype)
  cmake_project "$src" -DBUILD_SHARED_LIBS=ON -DFT_REQUIRE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_pixman() {
  local src
  src=$(unpack pixman)
  cat >"$work/cross.ini" <<EOF
[binaries]
c = '$cc'
cpp = '$cxx'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$deps_prefix/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  meson setup "$work/build" "$src" --cross-file "$work/cross.ini" --prefix "$deps_prefix" \
    --libdir lib --buildtype release -Ddefault_library=shared \
    -Dgtk=disabled -Dlibpng=disabled -Dtests=disabled -Dopenmp=disabled
  ninja -C "$work/build" -j "$jobs" install
}

build_cairo() {
  local src
  src=$(unpack cairo)
  # Debian's patches touch configure.ac and Makefile.am for its own build
  # (exported symbols, perf tools); the shipped configure and Makefile.in
  # serve here, so they are marked newer than what they are made from.
  find "$src" \( -name Makefile.in -o -name configure -o -name aclocal.m4 -o -name config.h.in \) \
    -exec touch {} +
  (
    cd "$src"
    autotools_env
    # cairo's configure fortifies the string functions, which MinGW's libssp
    # implements; libtool makes a DLL only over the DLL of it, which it must see.
    export LIBS=-lssp
    LDFLAGS+=" -L$(dirname "$("$cc" -print-file-name=libssp.dll.a)")"
    ./configure --host="$host" --prefix="$deps_prefix" --enable-shared --disable-static \
      --enable-ft --disable-fc --enable-pdf --enable-png --disable-ps --disable-svg \
      --disable-script --disable-xlib --disable-xlib-xrender --disable-xcb --disable-gobject \
      --disable-trace --disable-interpreter --disable-full-testing --disable-gtk-doc \
      --enable-win32 --enable-win32-font
    make -C src -j "$jobs"
    make -C src install
  )
}

build_sqlite3() {
  local src
  src=$(unpack sqlite3)
  # The amalgamation is the same C file on every system: made by the
  # project's own tools on the build machine, then compiled for Windows.
  mkdir -p "$work/native"
  (cd "$work/native" && "$src/configure" --disable-tcl && make -j "$jobs" sqlite3.c)
  "$cc" -O2 -shared -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_THREADSAFE=1 \
    -o "$deps_prefix/bin/sqlite3.dll" "$work/native/sqlite3.c" \
    -Wl,--out-implib,"$deps_prefix/lib/libsqlite3.dll.a"
  cp "$work/native/sqlite3.h" "$src/src/sqlite3ext.h" "$deps_prefix/include/"
  local version
  version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$work/native/sqlite3.h")
  cat >"$deps_prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$deps_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_sqlitecpp() {
  local src
  src=$(unpack sqlitecpp)
  cmake_project "$src" -DSQLITECPP_INTERNAL_SQLITE=OFF \
    -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF \
    -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITE_ENABLE_COLUMN_METADATA=ON
}

build_googletest() {
  local src
  src=$(unpack googletest)
  cmake_project "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF
}

# The reports' .xlsx workbooks. Debian's libxlsxwriter opens its files with
# the narrow calls when built with MinGW, which fail on Cyrillic names; the
# patch gives MinGW the wide-character calls of its Windows code. Numbers go
# through its own dtoa, so that they are written with a point in any locale.
build_xlsxwriter() {
  local src
  src=$(unpack libxlsxwriter)
  patch -d "$src" -p1 <"$windows_dir/patches/libxlsxwriter-wide-paths.patch"
  cmake_project "$src" -DBUILD_SHARED_LIBS=ON -DUSE_DTOA_LIBRARY=ON -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
}

# poppler-cpp converts between UTF-8 and UTF-16 with iconv, which Windows
# lacks; iconv/ holds a stand-in for exactly those two conversions.
build_iconv() {
  "$cc" -O2 -Wall -Wextra -c "$windows_dir/iconv/iconv.c" -o "$work/iconv.o"
  "$host-ar" rcs "$deps_prefix/lib/libiconv.a" "$work/iconv.o"
  cp "$windows_dir/iconv/iconv.h" "$deps_prefix/include/"
}

build_poppler() {
  local src
  src=$(unpack poppler)
  cmake_project "$src" -DBUILD_SHARED_LIBS=ON -DENABLE_CPP=ON \
    -DENABLE_UTILS=OFF -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_QT5=OFF \
    -DENABLE_QT6=OFF -DENABLE_BOOST=OFF -DENABLE_LIBCURL=OFF -DENABLE_CMS=none \
    -DENABLE_DCTDECODER=none -DENABLE_LIBOPENJPEG=none -DENABLE_ZLIB=ON \
    -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF -DWITH_Cairo=OFF \
    -DWITH_GLIB=OFF -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF \
    -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF -DRUN_GPERF_IF_PRESENT=OFF \
    -DFONT_CONFIGURATION=win32 -DICONV_INCLUDE_DIR="$deps_prefix/include" \
    -DICONV_LIBRARIES="$deps_prefix/lib/libiconv.a"
}

# Qt's own zlib, libpng, FreeType, HarfBuzz and PCRE2; its host tools (moc,
# rcc, uic) are Debian's qt6-base-dev-tools of the same version. Debian's
# tarball leaves out the Wintab header (its licence forbids changes), so the
# windows plugin is built without pen-tablet events. Without Direct2D (a
# plugin of its own) Qt 6.4 cannot link its DirectWrite 3 font database,
# which the windows plugin uses only when asked to; its default stays.
build_qt() {
  local src
  src=$(unpack qt6-base)
  cmake -G Ninja -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFAKTURI_WINDOWS_DEPS="$deps_prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_direct2d=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_style_windowsvista=ON -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF
  cmake --build "$work/build" -j "$qt_jobs"
  cmake --install "$work/build"
}

link_boost() {
  ln -sfn /usr/include/boost "$deps_prefix/include/boost"
}

# --- Steps -------------------------------------------------------------------

# The files of this folder a recipe reads besides the sources.
declare -A step_files=([iconv]="iconv/iconv.h iconv/iconv.c"
  [xlsxwriter]="patches/libxlsxwriter-wide-paths.patch")

# step NAME [DEPENDENCY...]: runs build_NAME unless its stamp matches the
# recipe, the files it reads and the stamps of the steps it depends on. (The
# pinned versions are in the cache folder's key.)
step() {
  local name=$1 stamp wanted
  shift
  stamp=$deps_cache/stamps/$name
  wanted=$(
    {
      declare -f "build_$name"
      for file in ${step_files[$name]:-}; do cat "$windows_dir/$file"; done
      for dependency in "$@"; do cat "$deps_cache/stamps/$dependency"; done
    } | sha256sum | cut -c1-16
  )
  [[ -e $stamp && $(cat "$stamp") == "$wanted" ]] && return
  echo "windows deps: building $name"
  work=$deps_cache/work/$name
  rm -rf "$work" "$stamp"
  mkdir -p "$work"
  local start=$SECONDS
  # Not in an if: errexit must hold inside the recipe.
  set +e
  (
    set -e
    "build_$name"
  ) >"$deps_cache/logs/$name.log" 2>&1
  local status=$?
  set -e
  if [[ $status -ne 0 ]]; then
    echo "windows deps: $name failed; the end of $deps_cache/logs/$name.log:" >&2
    tail -n 30 "$deps_cache/logs/$name.log" >&2
    exit 1
  fi
  echo "windows deps: $name built in $((SECONDS - start)) s"
  rm -rf "$work"
  echo "$wanted" >"$stamp"
}

link_boost
step zlib
step libpng zlib
step freetype zlib
step pixman
step cairo zlib libpng freetype pixman
step sqlite3
step sqlitecpp sqlite3
step googletest
step xlsxwriter zlib
step iconv
step poppler zlib freetype iconv
step qt
echo "windows deps: ready in $deps_prefix"
