#!/usr/bin/env bash
# Fails when a file under src/ includes a layer above its own, or when a std-only layer includes Qt.
# The layers, top down: app -> shell, dialogs -> hooks -> profile, proxy, sources -> core, platform.
# Of the shell, the dialogs see only its two libraries that carry no main object: the narrow interface of the
# main object (shell/ProgramControl.h) and the program's icon (shell/ProgramIcon.h).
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
    [winehelper]="core"
)
# winehelper is no layer of the program: the Win32 helper, cross-built apart (Win32 API, std and the line
# fields of core only).
std_only="core proxy profile sources hooks winehelper"
seams=" shell/ProgramControl.h shell/ProgramIcon.h "

failed=0
while IFS= read -r -d '' file; do
    layer=${file#src/}
    layer=${layer%%/*}
    [[ -v allowed[$layer] ]] || { echo "$file: folder src/$layer is not a known layer"; failed=1; continue; }
    while IFS=: read -r line target; do
        top=${target%%/*}
        [ "$top" = "$layer" ] && continue
        [[ " ${allowed[$layer]} " == *" $top "* ]] && continue
        [ "$layer" = dialogs ] && [[ "$seams" == *" $target "* ]] && continue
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
