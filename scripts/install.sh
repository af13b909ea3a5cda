#!/usr/bin/env bash
# Sets up and builds everything, installs the plug-ins into the user's plug-in folders and the
# tools into ~/.local/bin, then shows where everything went.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/setup.sh

artefacts="$BUILD_DIR/KobarRorad_artefacts/${BUILD_TYPE:-Release}"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"

install_bundle() { # bundle destination-folder
  local name; name=$(basename "$1")
  rm -rf "$2/$name"
  cp -R "$1" "$2/"
  echo "installed $2/$name"
}
install_bundle "$artefacts/VST3/KOBAR Dazov Rorad.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/KOBAR Dazov Rorad.lv2" "$lv2_dir"
install_bundle "$artefacts/LV2/KOBAR Dazov Rorad Mono.lv2" "$lv2_dir"
cp "$artefacts/Standalone/KOBAR Dazov Rorad" "$bin_dir/kobar-dazov-rorad"
echo "installed $bin_dir/kobar-dazov-rorad (standalone)"

cp "$BUILD_DIR/tools/render/rorad-render" "$bin_dir/rorad-render"
echo "installed $bin_dir/rorad-render"

# Each LV2 manifest must name its plug-in by its permanent URI, or hosts cannot load it.
check_lv2_uri() { # identity-variable bundle-name
  local expected_uri
  expected_uri=$(sed -n "s/^set($1 *\"\\(.*\\)\")/\\1/p" cmake/Identity.cmake)
  if [ -z "$expected_uri" ] || ! grep -q "^<$expected_uri>" "$lv2_dir/$2/manifest.ttl"; then
    echo "install: the installed LV2 manifest of $2 does not name ${expected_uri:-its URI}" >&2
    exit 1
  fi
  echo "LV2 plug-in URI of $2: $expected_uri"
}
check_lv2_uri KOBAR_LV2_URI "KOBAR Dazov Rorad.lv2"
check_lv2_uri KOBAR_LV2_MONO_URI "KOBAR Dazov Rorad Mono.lv2"
case ":$PATH:" in *":$bin_dir:"*) ;; *) echo "note: add $bin_dir to your PATH to run rorad-render and kobar-dazov-rorad";; esac

# The main job: a bundled example vocal through a factory preset.
example_out="$BUILD_DIR/example-pop-lead.wav"
echo
"$bin_dir/rorad-render" examples/vocal.wav "$example_out" --preset "Lead Vocals: Pop Lead"
