#!/usr/bin/env bash
# Fails when a file under src/ includes a layer above its own, or when a std-only layer includes Qt.
# The layers, top down: app -> shell, dialogs -> hooks -> profile, proxy, sources -> core, platform.
# The dialogs reach the main object only through its narrow interface, shell/ProgramControl.h.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each layer may include from, besides its own.
declare -A allowed=(
    [core]=""
    [platform]="core"
    [proxy]="core platform"
    [profile]="core platform"
    [sources]="core platform"
    [hooks]="profile proxy sources core platform"
    [shell]="hooks profile proxy sources core platform"
    [dialogs]="hooks profile proxy sources core platform"
    [app]="shell dialogs hooks profile proxy sources core platform"
)
std_only="core proxy profile sources hooks"
seam='shell/ProgramControl.h'

failed=0
while IFS= read -r -d '' file; do
    layer=${file#src/}
    layer=${layer%%/*}
    [[ -v allowed[$layer] ]] || { echo "$file: folder src/$layer is not a known layer"; failed=1; continue; }
    while IFS=: read -r line target; do
        top=${target%%/*}
        [ "$top" = "$layer" ] && continue
        [[ " ${allowed[$layer]} " == *" $top "* ]] && continue
        [ "$layer" = dialogs ] && [ "$target" = "$seam" ] && continue
        echo "$file:$line: includes \"$target\", a layer above or beside $layer"
        failed=1
    done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/#include "([^"]+)"/\1/')
    if [[ " $std_only " == *" $layer "* ]] && grep -n -E '^#include <Q' "$file" >/dev/null; then
        echo "$file: $layer is std only, but includes Qt"
        failed=1
    fi
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ "$failed" = 0 ]; then
    echo "Layers: every include goes downward."
fi
exit "$failed"
