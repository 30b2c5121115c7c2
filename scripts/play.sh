#!/usr/bin/env bash
# Builds the game and starts it in a window on the sample game folder.
# Extra arguments go to SV (for example -cheat). A second run reuses build/release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build/game"
# Keep the sample game's settings beside it unless the user chose a store.
export SV_REGISTRY="${SV_REGISTRY:-$build/game/Selvaris.reg}"
# A first run has no display settings yet; without them the game would start
# the settings program instead. Choose software 3D unless something is stored.
"$build/bin/regtool" default Hardware dword 0
# The frame-rate meter starts off; the console's FPS command turns it on.
"$build/bin/regtool" default ShowFPS dword 0
echo "The sample folder $build/game holds a village (990) with a villager, a shop and a chest, and a field (991); see the README's \"Playing the sample game\" for the keys. The field's grass starts a fight; Alt+F4 quits."
exec "$build/bin/SV" -window "$@"
