#!/bin/sh
# Removes what install.sh installed.
#   ./uninstall.sh           from ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   ./uninstall.sh --system  from /usr/local (as root)
set -eu

paths_only=0
if [ "${1:-}" = "--paths-only" ]; then
    paths_only=1
    shift
fi

case "${1:-}" in
    --system)
        vst3_dir=/usr/local/lib/vst3
        lv2_dir=/usr/local/lib/lv2
        bin_dir=/usr/local/bin
        share_dir=/usr/local/share
        ;;
    "")
        vst3_dir="$HOME/.vst3"
        lv2_dir="$HOME/.lv2"
        bin_dir="$HOME/.local/bin"
        share_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
        ;;
    *)
        echo "Usage: $0 [--system]" >&2
        exit 2
        ;;
esac

if [ "$paths_only" -eq 0 ]; then
    echo "Removing Vozuzi Davaz from $vst3_dir, $lv2_dir and $bin_dir"
    rm -rf "$vst3_dir/Vozuzi Davaz.vst3" "$lv2_dir/Vozuzi Davaz.lv2"
    rm -f "$bin_dir/vozuzi" "$bin_dir/vozuzi-davaz" "$share_dir/applications/vozuzi-davaz.desktop" \
          "$share_dir/man/man1/vozuzi.1.gz" "$share_dir/man/man1/vozuzi-davaz.1.gz" \
          "$share_dir/icons/hicolor/256x256/apps/vozuzi-davaz.png" \
          "$share_dir/icons/hicolor/48x48/apps/vozuzi-davaz.png"
    echo "Done."
fi
