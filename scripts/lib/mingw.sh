# The Windows build (scripts/build-windows): Debian 12's MinGW-w64 cross compilers, Debian's
# JUCE 7, and the third-party libraries that Debian packages only for Linux, cross-built as static
# libraries from Debian's own source packages.
#
# The libraries are built once into a folder of their own (default /var/cache/vozuzi/mingw-KEY,
# VOZUZI_MINGW_CACHE moves the parent), KEY naming the source packages' versions, the compiler
# and this recipe, so that an upgrade of any of them builds them afresh. The source packages come
# through apt with a source index of its own (in the cache's parent folder): the system's apt
# configuration is left as it is.
# shellcheck shell=bash
# Sourced after common.sh, whose names it uses; the package lists are read by the scripts that
# source it.
# shellcheck disable=SC2154,SC2034

mingw_cache_parent="${VOZUZI_MINGW_CACHE:-/var/cache/vozuzi}"
mingw_triple=x86_64-w64-mingw32
mingw_toolchain="$repo_root/cmake/$mingw_triple.cmake"

# The cross compilers and what the build and its tests run on this machine.
mingw_packages=(mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
                dpkg-dev juce-modules-source cmake ninja-build pkg-config fonts-lato fonts-dejavu-core
                googletest binutils-mingw-w64-x86-64 make python3)

# The source packages built for Windows: the image libraries JUCE draws with, libsndfile with
# every codec the Linux tool has (FLAC and Ogg Vorbis through libFLAC, libogg and libvorbis, Opus
# through libopus, MP3 through LAME for writing and mpg123 for reading), and libebur128.
mingw_sources=(libpng1.6 libjpeg-turbo libogg libvorbis flac opus lame mpg123 libsndfile libebur128)
mingw_recipe_version=2

# The JUCE the cross build uses: Debian's 7.0.5 (JUCE 8 no longer builds with MinGW).
mingw_juce_dir() {
    local dir
    for dir in /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.*; do
        [ -f "$dir/JUCEConfig.cmake" ] && { echo "$dir"; return 0; }
    done
    return 1
}

# Why the Windows build cannot run on this system, or nothing when it can.
mingw_unavailable_reason() {
    local juce_versions
    juce_versions=$(apt-cache show juce-modules-source 2>/dev/null | sed -n 's/^Version: //p')
    if ! grep -q '^7\.' <<<"$juce_versions"; then
        echo "needs JUCE 7 (Debian 12): JUCE 8 does not build with MinGW"
    elif ! apt-cache show g++-mingw-w64-x86-64-posix >/dev/null 2>&1; then
        echo "MinGW-w64 is not packaged for this system"
    fi
}

mingw_apt() {
    apt-get -o Dir::Etc::sourcelist="$mingw_cache_parent/mingw-apt/sources.list" \
        -o Dir::Etc::sourceparts=/nonexistent -o Dir::State::Lists="$mingw_cache_parent/mingw-apt/lists" \
        -o Dir::Cache="$mingw_cache_parent/mingw-apt/cache" -o APT::Sandbox::User=root "$@"
}

mingw_apt_cache() {
    apt-cache -o Dir::Etc::sourcelist="$mingw_cache_parent/mingw-apt/sources.list" \
        -o Dir::Etc::sourceparts=/nonexistent -o Dir::State::Lists="$mingw_cache_parent/mingw-apt/lists" \
        -o Dir::Cache="$mingw_cache_parent/mingw-apt/cache" "$@"
}

# The system's own Debian sources as source-package lines ("deb-src URI SUITE COMPONENTS..."):
# every deb line of /etc/apt/sources.list and every Types: deb stanza of the deb822 files in
# /etc/apt/sources.list.d, so that the sources come from the mirror the machine's apt uses.
mingw_system_deb_src() {
    local etc="${VOZUZI_APT_ETC:-/etc/apt}"
    python3 - "$etc" <<'PY'
import glob, os, sys
etc = sys.argv[1]
lines = []
def add(uri, suites, components):
    for suite in suites:
        line = "deb-src %s %s %s" % (uri, suite, " ".join(components))
        if line not in lines:
            lines.append(line)
for path in [os.path.join(etc, "sources.list")] + sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.list"))):
    if os.path.isfile(path):
        for raw in open(path, encoding="utf-8", errors="replace"):
            line = raw.split("#", 1)[0].strip()
            if not line.startswith("deb "):
                continue
            line = line[4:].strip()
            if line.startswith("["):  # options such as [arch=amd64 signed-by=...]
                line = line.split("]", 1)[1] if "]" in line else ""
            words = line.split()
            if len(words) >= 3:
                add(words[0], [words[1]], words[2:])
for path in sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.sources"))):
    text = open(path, encoding="utf-8", errors="replace").read()
    for stanza in text.split("\n\n"):
        fields, key = {}, None
        for raw in stanza.splitlines():
            if raw.startswith("#") or not raw.strip():
                continue
            if raw[0] in " \t" and key:
                fields[key] += " " + raw.strip()
            elif ":" in raw:
                key, value = raw.split(":", 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes").lower() == "no":
            continue
        for uri in fields.get("uris", "").split():
            add(uri, fields.get("suites", "").split(), fields.get("components", "main").split())
print("\n".join(lines))
PY
}

# Refreshes the private source index: the deb-src twins of the system's own Debian sources.
mingw_update_sources() {
    local lines
    mkdir -p "$mingw_cache_parent/mingw-apt/lists/partial" "$mingw_cache_parent/mingw-apt/cache/archives/partial"
    lines=$(mingw_system_deb_src)
    [ -n "$lines" ] || { echo "the system's apt configuration names no Debian sources" >&2; return 1; }
    printf '%s\n' "$lines" >"$mingw_cache_parent/mingw-apt/sources.list"
    mingw_apt update -qq >/dev/null
}

# The versions of a source package the index offers, newest first.
mingw_source_versions() {
    mingw_apt_cache showsrc "$1" | sed -n 's/^Version: //p' | sort -r -V -u
}

# mingw_fetch PACKAGE DIR: unpacks the newest version of PACKAGE that the mirror serves whole
# into DIR/PACKAGE, Debian's patches applied, and prints the version. Where the mirror serves no
# version whole, the upstream part of the newest one it has, as Debian ships it.
mingw_fetch() {
    local package="$1" dir="$2" version
    mkdir -p "$dir/download"
    for version in $(mingw_source_versions "$package"); do
        rm -f "$dir"/download/*
        if (cd "$dir/download" && mingw_apt source --download-only -qq "$package=$version" >/dev/null 2>&1); then
            (cd "$dir/download" && dpkg-source --no-check -x ./*.dsc "$dir/$package" >/dev/null)
            echo "$version"
            return 0
        fi
    done
    for version in $(mingw_source_versions "$package"); do
        rm -f "$dir"/download/*
        (cd "$dir/download" && mingw_apt source --download-only -qq "$package=$version" >/dev/null 2>&1) || true
        if ls "$dir"/download/*.orig.tar.* >/dev/null 2>&1; then
            mkdir -p "$dir/$package"
            tar -xf "$dir"/download/*.orig.tar.* -C "$dir/$package" --strip-components=1
            echo "${version%-*} (upstream part only: the mirror serves no Debian part)"
            return 0
        fi
    done
    echo "cannot download the source package $package" >&2
    return 1
}

# mingw_cmake_library NAME SOURCE-DIR CMAKE-ARGS...: builds and installs one library into $mingw_prefix.
mingw_cmake_library() {
    local name="$1" source="$2"
    shift 2
    log "Cross-building $name"
    cmake -S "$source" -B "$mingw_work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" -DCMAKE_INSTALL_PREFIX="$mingw_prefix" \
        -DCMAKE_PREFIX_PATH="$mingw_prefix" -DCMAKE_FIND_ROOT_PATH="$mingw_prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
        -Wno-dev -Wno-deprecated "$@" >/dev/null
    cmake --build "$mingw_work/build-$name" --parallel "$(jobs_for_build)" >/dev/null
    cmake --install "$mingw_work/build-$name" >/dev/null
}

# mingw_configure_library NAME SOURCE-DIR CONFIGURE-ARGS...: the same for a library built with
# its configure script (static only), in a build folder of its own.
mingw_configure_library() {
    local name="$1" source="$2"
    shift 2
    log "Cross-building $name"
    mkdir -p "$mingw_work/build-$name"
    (cd "$mingw_work/build-$name" \
        && CC="$mingw_triple-gcc-posix" AR="$mingw_triple-gcc-ar-posix" RANLIB="$mingw_triple-gcc-ranlib-posix" \
           CFLAGS="-O2" "$source/configure" --host="$mingw_triple" --prefix="$mingw_prefix" --disable-shared \
           --enable-static "$@" >configure.log 2>&1 \
        && make -j "$(jobs_for_build)" >make.log 2>&1 && make install >>make.log 2>&1) \
        || { echo "building $name failed; see $mingw_work/build-$name" >&2; return 1; }
}

# mingw_libraries: makes sure the libraries are built and sets mingw_prefix to their folder.
mingw_libraries() {
    local key_input package versions=()
    mingw_update_sources
    for package in "${mingw_sources[@]}"; do
        versions+=("$package $(mingw_source_versions "$package" | head -1)")
    done
    key_input=$(printf '%s\n' "recipe $mingw_recipe_version" "${versions[@]}" \
        "$("$mingw_triple-gcc-posix" -dumpversion)" "$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev googletest)")
    mingw_prefix="$mingw_cache_parent/mingw-$(sha256sum <<<"$key_input" | cut -c1-16)"
    if [ -f "$mingw_prefix/VERSIONS" ]; then
        log "Third-party libraries for Windows: $mingw_prefix (cached)"
        return 0
    fi

    local start
    start=$(date +%s)
    mingw_work="$mingw_prefix.work"
    rm -rf "$mingw_prefix" "$mingw_work"
    # Only the libraries built here are found through pkg-config, never the build machine's.
    local PKG_CONFIG_LIBDIR="$mingw_prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
    export PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
    mkdir -p "$mingw_work"
    local built=()
    for package in "${mingw_sources[@]}"; do
        built+=("$package $(mingw_fetch "$package" "$mingw_work")")
    done

    # Debian packages zlib for MinGW (libz-mingw-w64-dev); libpng finds it in the MinGW sysroot.
    mingw_cmake_library libpng "$mingw_work/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="/usr/$mingw_triple/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="/usr/$mingw_triple/include"
    mingw_cmake_library libjpeg "$mingw_work/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    # JUCE includes jpeglib.h inside a namespace of its own after windows.h, so the header must
    # declare `boolean` there even when rpcndr.h declared it globally already (same type), and it
    # reads the library's internal jpegint.h.
    install -m 644 "$mingw_work/libjpeg-turbo/jpegint.h" "$mingw_prefix/include/"
    sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$mingw_prefix/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$mingw_prefix/include/jconfig.h" \
        || { echo "jconfig.h: cannot make boolean unconditional" >&2; return 1; }
    # The codecs, each without its programs, documents and tests. The stack protector and
    # _FORTIFY_SOURCE would bring in MinGW's libssp.
    mingw_cmake_library libogg "$mingw_work/libogg" -DINSTALL_DOCS=OFF
    mingw_cmake_library libvorbis "$mingw_work/libvorbis"
    mingw_cmake_library flac "$mingw_work/flac" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF \
        -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON
    # Opus 1.3.1's release lacks part of its CMake files: its configure script builds it.
    mingw_configure_library opus "$mingw_work/opus" --disable-doc --disable-extra-programs \
        --disable-stack-protector --disable-hardening CPPFLAGS=-D_FORTIFY_SOURCE=0
    mingw_configure_library lame "$mingw_work/lame" --disable-frontend --disable-decoder --disable-gtktest \
        --disable-analyzer-hooks
    mingw_cmake_library mpg123 "$mingw_work/mpg123/ports/cmake" -DBUILD_LIBOUT123=OFF
    # Its CMake files leave out of libmpg123.pc the Windows library its file names need.
    sed -i 's/^Libs.private:.*/Libs.private: -lshlwapi/' "$mingw_prefix/lib/pkgconfig/libmpg123.pc"
    # libsndfile's FLAC module declares FLAC's functions as DLL imports unless told it is static.
    mingw_cmake_library libsndfile "$mingw_work/libsndfile" -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
        -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=ON \
        -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
    mingw_cmake_library libebur128 "$mingw_work/libebur128" -DBUILD_STATIC_LIBS=ON
    # GoogleTest for the host-level test, from Debian's googletest sources (/usr/src/googletest).
    mingw_cmake_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    built+=("googletest $(dpkg-query -W -f='${Version}' googletest)")

    printf '%s\n' "${built[@]}" >"$mingw_prefix/VERSIONS"
    rm -rf "$mingw_work"
    log "Third-party libraries for Windows built in $(( $(date +%s) - start )) s: $mingw_prefix"
}

# stage_windows_release BUILD-DIR FOLDER VERSION: the files a Windows user gets, as the zip and
# the installer hold them, in FOLDER: the VST3 bundle, the Standalone app, vozuzi.exe (binaries
# stripped) and README.txt, dated from SOURCE_DATE_EPOCH.
stage_windows_release() {
    local build_dir="$1" folder="$2" version="$3" product="Vozuzi Davaz"
    local artefacts="$build_dir/VozuziDavaz_artefacts/Release"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp -r "$artefacts/VST3/$product.vst3" "$folder/"
    cp "$artefacts/Standalone/$product.exe" "$build_dir/tools/vozuzi.exe" "$folder/"
    "$mingw_triple-strip" --strip-unneeded "$folder/$product.vst3/Contents/x86_64-win/$product.vst3" \
        "$folder/$product.exe" "$folder/vozuzi.exe"
    # Windows line ends, so that any text editor there shows it as written.
    sed 's/$/\r/' >"$folder/README.txt" <<EOT
$product $version for Windows (64-bit)

Three-band upward and downward compressor: a VST3 plug-in, a stand-alone application and a
command-line tool. Nothing else needs installing: the programs bring everything they use.

The installer (vozuzi-davaz-$version-windows-x64-setup.exe) puts the plug-in where every host
looks, the two programs into a folder of your choice with a Start-menu entry, and removes it
all again from "Apps & features". By hand, from the zip archive:

Vozuzi Davaz.vst3
    The VST3 plug-in (a folder). Copy the whole folder into
        C:\\Program Files\\Common Files\\VST3
    where every VST3 host looks, then let the host rescan its plug-ins. To remove it, delete
    the folder again.

Vozuzi Davaz.exe
    The plug-in as an application of its own, between the sound card's input and output
    (audio device under Options). Run it from wherever you put it.

vozuzi.exe
    The command-line tool: renders audio files through the plug-in's processing, measures
    loudness, draws the editor to a PNG file, prints the parameters. Run "vozuzi --help" in a
    command prompt. It reads and writes WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, W64 and RF64.

This build is cross-compiled on Debian and tested under Wine (the installer, the plug-in in a
host, the tool against the Linux build, the editor in a window). It has not been tried in
Windows hosts themselves.
EOT
    find "$folder" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" {} +
}

# make_windows_zip BUILD-DIR DIST VERSION: the Windows release archive
# DIST/vozuzi-davaz-VERSION-windows-x64.zip (the files of stage_windows_release in one folder), for
# people who copy by hand. Prints the archive's path.
make_windows_zip() {
    local build_dir="$1" dist="$2" version="$3"
    local folder="vozuzi-davaz-$version-windows-x64" stage="$build_dir/zip"
    local zip="$dist/$folder.zip"
    rm -rf "$stage" "$zip"
    mkdir -p "$stage" "$dist"
    stage_windows_release "$build_dir" "$stage/$folder" "$version"
    (cd "$stage" && find "$folder" | LC_ALL=C sort | zip -X -9 -q "$zip" -@)
    echo "$zip"
}

# The installer's maker (Debian's NSIS, whose 64-bit stubs make an installer that runs on 64-bit
# Windows without its 32-bit layer).
windows_installer_packages=(nsis)

# make_windows_installer BUILD-DIR DIST VERSION [COMPRESSOR]: the Windows installer
# DIST/vozuzi-davaz-VERSION-windows-x64-setup.exe from packaging/windows/installer.nsi, holding the
# files of stage_windows_release and the licence. VERSION is only the version the installer
# registers (the tests make an "older" one of the same files with it); COMPRESSOR replaces the
# script's own (solid LZMA, about 20 s of CPU) with a faster one (zlib) for such a test installer.
# Prints the installer's path.
make_windows_installer() {
    local build_dir="$1" dist="$2" version="$3" compressor=()
    [ -z "${4:-}" ] || compressor=("-XSetCompressor /FINAL $4")
    local stage="$build_dir/installer-$version" out="$dist/vozuzi-davaz-$version-windows-x64-setup.exe"
    mkdir -p "$dist"
    stage_windows_release "$build_dir" "$stage" "$version"
    sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >"$stage/LICENSE.txt"
    rm -f "$out"
    makensis -V2 -NOCD "${compressor[@]}" -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" \
        -DSIZE_KB="$(du -sk --apparent-size "$stage" | cut -f1)" "$repo_root/packaging/windows/installer.nsi" >&2
    echo "$out"
}
