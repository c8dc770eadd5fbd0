#!/usr/bin/env bash
# The install tree and the Debian package, checked as a user and a software
# centre meet them. One check per run:
#   check-install.sh tree|desktop|man|launch|package
# Environment (set by CTest): BUILD_DIR, APP_ID, VERSION, WITH_APP (ON/OFF),
# CMAKE, CPACK.
# The package check installs the package into the system, runs it from
# /usr/bin and removes it again only when asked to, as root:
# DROVANTA_TEST_SYSTEM_INSTALL=1, or CI=true.
set -euo pipefail

check=$1
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
need() {
    command -v "$1" >/dev/null || fail "$1 is missing (Debian: $2; scripts/install-deps installs it)"
}

# Install into a fresh prefix, as `cmake --install` does for a user.
prefix=$work/prefix
install_tree() {
    "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" ||
        { cat "$work/install.log"; fail "cmake --install failed"; }
}

# The files every install has, relative to the prefix.
expected_files() {
    echo bin/drovanta-tracks
    echo share/man/man1/drovanta-tracks.1
    echo share/doc/drovanta-viewer/LICENSE
    echo share/doc/drovanta-viewer/leaflet-LICENSE
    echo share/doc/drovanta-viewer/copyright
    [ "$WITH_APP" = ON ] || return 0
    echo bin/drovanta-viewer
    echo share/man/man1/drovanta-viewer.1
    echo "share/applications/$APP_ID.desktop"
    echo "share/metainfo/$APP_ID.metainfo.xml"
    echo "share/icons/hicolor/scalable/apps/$APP_ID.svg"
    for size in 16 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x$size/apps/$APP_ID.png"
    done
}

# A man page as text, with the minus signs of options as typed.
render() {
    MANWIDTH=120 MAN_KEEP_FORMATTING= MANPAGER=cat man -l "$1" 2>"$work/man.err" |
        sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g'
}

# The long options and commands a help text names.
options_in() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }

check_tree() {
    install_tree
    local missing=0
    while read -r file; do
        [ -f "$prefix/$file" ] || { echo "missing: $file" >&2; missing=1; }
    done < <(expected_files)
    [ $missing -eq 0 ] || fail "the install tree lacks files (above)"
    for program in drovanta-tracks drovanta-viewer; do
        [ -f "$prefix/bin/$program" ] || continue
        [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
        local version
        version=$("$prefix/bin/$program" --version)
        [ "$version" = "$program $VERSION" ] || fail "$program --version said \"$version\""
    done
    # Only what a user needs: no test programs, headers or libraries.
    local extra
    extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort |
        comm -23 - <(expected_files | sort) | grep -v '^share/' || true)
    [ -z "$extra" ] || fail "unexpected files installed: $extra"
    # The programs run from the prefix: a demo file, then its count.
    "$prefix/bin/drovanta-tracks" demo "$work/demo.db" --fixes 500 --end 2020-12-31 >/dev/null
    "$prefix/bin/drovanta-tracks" count "$work/demo.db" | grep -qx 'Total: 500 points' ||
        fail "the installed drovanta-tracks did not count the demo file"
    [ ! -e "$prefix/share/icons/hicolor/256x256/apps/$APP_ID.png" ] ||
        file "$prefix/share/icons/hicolor/256x256/apps/$APP_ID.png" | grep -q '256 x 256' ||
        fail "the 256 px icon is not 256 x 256"
}

check_desktop() {
    need desktop-file-validate desktop-file-utils
    need appstreamcli appstream
    install_tree
    local desktop=$prefix/share/applications/$APP_ID.desktop
    local metainfo=$prefix/share/metainfo/$APP_ID.metainfo.xml
    desktop-file-validate "$desktop" >"$work/validate.txt" 2>&1 ||
        { cat "$work/validate.txt"; fail "desktop-file-validate found faults in $desktop"; }
    # Hints (other categories that could go with Geography) are suggestions;
    # warnings are not let through.
    cat "$work/validate.txt"
    ! grep -v ': hint: ' "$work/validate.txt" | grep -q . || fail "desktop-file-validate warns"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
    grep -qx 'Exec=drovanta-viewer %f' "$desktop" || fail "Exec line"
    grep -qx 'Categories=Utility;Geography;Qt;' "$desktop" || fail "Categories line"
    grep -qx 'MimeType=application/vnd.sqlite3;application/x-sqlite3;' "$desktop" || fail "MimeType line"
    grep -qx "Icon=$APP_ID" "$desktop" || fail "Icon line"
    grep -q "<id>$APP_ID</id>" "$metainfo" || fail "metainfo id"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        fail "metainfo launchable"
    grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo release $VERSION"
}

check_man() {
    need groff groff
    need man man-db
    install_tree
    local pages=("$prefix/share/man/man1/drovanta-tracks.1")
    [ "$WITH_APP" = ON ] && pages+=("$prefix/share/man/man1/drovanta-viewer.1")
    for page in "${pages[@]}"; do
        local warnings
        warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
        render "$page" >"$work/page.txt"
        [ ! -s "$work/man.err" ] || fail "man -l $page: $(cat "$work/man.err")"
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' ENVIRONMENT FILES; do
            grep -qx "$section" "$work/page.txt" || fail "$page has no $section section"
        done
        for name in DROVANTA_DEBUG DROVANTA_TILE_TOKEN DROVANTA_MAPS_KEY tracks.ini \
            tileAccessToken mapsApiKey; do
            grep -q "$name" "$work/page.txt" || fail "$page does not mention $name"
        done
    done

    # drovanta-tracks: its page and its --help name the same commands, and
    # every option of every command.
    local tracks=$prefix/bin/drovanta-tracks
    render "$prefix/share/man/man1/drovanta-tracks.1" >"$work/tracks.txt"
    "$tracks" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF { print $1 }' | tail -n +2 \
        >"$work/help-commands"
    [ -s "$work/help-commands" ] || fail "drovanta-tracks --help lists no commands"
    sed -n '/^COMMANDS$/,/^OPTIONS$/p' "$work/tracks.txt" | grep -E '^   [a-z]' |
        awk '{ print $1 }' >"$work/man-commands"
    diff -u "$work/help-commands" "$work/man-commands" ||
        fail "the manual page's commands differ from --help's"
    { "$tracks" --help; while read -r command; do "$tracks" "$command" --help; done \
        <"$work/help-commands"; } | options_in >"$work/help-options"
    options_in <"$work/tracks.txt" >"$work/man-options"
    comm -23 "$work/help-options" "$work/man-options" >"$work/missing"
    [ ! -s "$work/missing" ] || fail "drovanta-tracks.1 lacks: $(cat "$work/missing")"
    while read -r command; do
        # The usage line names the program and the command as typed.
        "$tracks" "$command" --help | head -n 1 | grep -q "^Usage: drovanta-tracks $command \[options\]" ||
            fail "$command --help: $("$tracks" "$command" --help | head -n 1)"
        "$tracks" "$command" --help | sed -n '/^Arguments:/,$p' | awk 'NR > 1 { print $1 }' |
            while read -r argument; do
                grep -qF -- "$argument" "$work/tracks.txt" ||
                    fail "drovanta-tracks.1 lacks $command's argument $argument"
            done
    done <"$work/help-commands"

    [ "$WITH_APP" = ON ] || return 0
    render "$prefix/share/man/man1/drovanta-viewer.1" >"$work/viewer.txt"
    "$prefix/bin/drovanta-viewer" --help | options_in >"$work/help-options"
    options_in <"$work/viewer.txt" >"$work/man-options"
    comm -23 "$work/help-options" "$work/man-options" >"$work/missing"
    [ ! -s "$work/missing" ] || fail "drovanta-viewer.1 lacks: $(cat "$work/missing")"
}

# The window started as the desktop entry starts it, on a track file.
check_launch() {
    install_tree
    "$prefix/bin/drovanta-tracks" demo "$work/demo.db" --fixes 2000 >/dev/null
    local exec
    exec=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$APP_ID.desktop")
    exec=${exec/\%f/$work/demo.db}
    # The entry names the program on the PATH, as a desktop runs it.
    PATH=$prefix/bin:$PATH QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
        DROVANTA_DEBUG=1 $exec >"$work/viewer.log" 2>&1 &
    local pid=$!
    local opened=0
    for _ in $(seq 1 120); do
        if grep -q 'Scan current month' "$work/viewer.log"; then
            opened=1
            break
        fi
        kill -0 $pid 2>/dev/null || break
        sleep 0.5
    done
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    grep -qF "OpenFile: $work/demo.db" "$work/viewer.log" && [ $opened -eq 1 ] ||
        { cat "$work/viewer.log"; fail "the viewer started from \"$exec\" did not open the file"; }
}

check_package() {
    need dpkg-deb dpkg
    need dpkg-shlibdeps dpkg-dev
    "$CPACK" -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack failed"; }
    local deb
    deb=$(ls "$work"/package/drovanta-viewer_*.deb)
    dpkg-deb -I "$deb" >"$work/info"
    cat "$work/info"
    grep -qx ' Package: drovanta-viewer' "$work/info" || fail "package name"
    grep -qx " Version: $VERSION-1" "$work/info" || fail "package version"
    # Dependencies from the shared libraries, not written by hand.
    for library in libqt6core6 libsqlite3-0 libc6; do
        grep -E '^ Depends:' "$work/info" | grep -q "$library" || fail "no dependency on $library"
    done
    if [ "$WITH_APP" = ON ]; then
        grep -E '^ Depends:' "$work/info" | grep -q libqt6webenginewidgets6 ||
            fail "no dependency on libqt6webenginewidgets6"
    fi
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./usr/||' >"$work/contents"
    while read -r file; do
        grep -qx "$file" "$work/contents" || fail "the package lacks /usr/$file"
    done < <(expected_files)

    if [ "${DROVANTA_TEST_SYSTEM_INSTALL:-}" != 1 ] && [ "${CI:-}" != true ]; then
        echo "Not installed into the system (set DROVANTA_TEST_SYSTEM_INSTALL=1 or CI=true, as root)."
        return 0
    fi
    [ "$(id -u)" -eq 0 ] || fail "installing the package into the system needs root"
    if dpkg-query -W -f='${Status}' drovanta-viewer 2>/dev/null | grep -q 'install ok'; then
        echo "drovanta-viewer is installed already: left as it is, not tried."
        return 0
    fi
    trap 'apt-get remove -y -q drovanta-viewer >/dev/null 2>&1 || true; cleanup' EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" ||
        fail "apt-get install $deb"
    [ "$(/usr/bin/drovanta-tracks --version)" = "drovanta-tracks $VERSION" ] ||
        fail "/usr/bin/drovanta-tracks --version"
    /usr/bin/drovanta-tracks demo "$work/x.db" --fixes 1000 || fail "/usr/bin/drovanta-tracks demo"
    /usr/bin/drovanta-tracks count "$work/x.db" | grep -qx 'Total: 1000 points' || fail "count"
    [ "$WITH_APP" = OFF ] || [ "$(/usr/bin/drovanta-viewer --version)" = "drovanta-viewer $VERSION" ] ||
        fail "/usr/bin/drovanta-viewer --version"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q drovanta-viewer || fail "apt-get remove"
    [ ! -e /usr/bin/drovanta-tracks ] || fail "/usr/bin/drovanta-tracks left after removal"
}

case $check in
tree | desktop | man | launch | package) "check_$check" ;;
*) fail "unknown check \"$check\" (tree, desktop, man, launch, package)" ;;
esac
echo "PASS: $check"
