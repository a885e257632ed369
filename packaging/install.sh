#!/bin/sh
# Installs Vozuzi Davaz from this folder.
#   ./install.sh           for you alone: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   ./install.sh --system  for every user (as root): /usr/local/lib/vst3, /usr/local/lib/lv2,
#                          /usr/local/bin, /usr/local/share
# uninstall.sh with the same option removes it again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# The folders, chosen as uninstall.sh chooses them.
set -- --paths-only "$@"
. "$here/uninstall.sh"

echo "Installing Vozuzi Davaz into $vst3_dir, $lv2_dir and $bin_dir"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir" "$share_dir/applications" "$share_dir/man/man1"
for bundle in "Vozuzi Davaz.vst3:$vst3_dir" "Vozuzi Davaz.lv2:$lv2_dir"; do
    name=${bundle%%:*}
    dir=${bundle#*:}
    rm -rf "${dir:?}/$name"
    cp -R "$here/$name" "$dir/"
done
cp "$here/bin/vozuzi" "$here/bin/vozuzi-davaz" "$bin_dir/"
cp "$here/share/applications/vozuzi-davaz.desktop" "$share_dir/applications/"
cp "$here/share/man/man1/vozuzi.1.gz" "$here/share/man/man1/vozuzi-davaz.1.gz" "$share_dir/man/man1/"
for size in 256x256 48x48; do
    mkdir -p "$share_dir/icons/hicolor/$size/apps"
    cp "$here/share/icons/hicolor/$size/apps/vozuzi-davaz.png" "$share_dir/icons/hicolor/$size/apps/"
done

case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "Note: $bin_dir is not on your PATH; add it to run vozuzi and vozuzi-davaz by name." ;;
esac
echo "Done. Hosts find the plug-ins when they next scan."
