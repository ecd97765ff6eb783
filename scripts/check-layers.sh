#!/usr/bin/env bash
# Fails when a file under src/ includes a layer above its own, or when a std-only layer includes Qt; and the same
# for the link lists: a library (kestrelite_add_library in src/<layer>/...) that uses a library of a layer above
# its own, a std-only layer that links Qt, or a link item that is neither a library of the program, Qt nor
# Threads::Threads (a bare name such as "hooks" or "pthread" would be passed to the linker as -lhooks).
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

# The link lists: each library's layer (the folder of its CMakeLists.txt) and what it uses.
declare -A library_layer=()
declare -A library_uses=()
while IFS= read -r -d '' list; do
    layer=${list#src/}
    layer=${layer%%/*}
    [ "$layer" = winehelper ] && continue
    calls=$(sed -e 's/#.*$//' "$list" | tr '\n' ' ' | grep -o -E 'kestrelite_add_library\([^)]*\)' || true)
    while read -r call; do
        [ -n "$call" ] || continue
        read -r -a words <<<"${call#kestrelite_add_library(}"
        words[-1]=${words[-1]%)}
        name=${words[0]}
        uses=""
        in_uses=0
        for word in "${words[@]:1}"; do
            case "$word" in
            USES) in_uses=1 ;;
            SOURCES) in_uses=0 ;;
            *) [ "$in_uses" = 1 ] && [ -n "$word" ] && uses+=" $word" ;;
            esac
        done
        library_layer[$name]=$layer
        library_uses[$name]=$uses
    done <<<"$(sed 's/)/)\n/g' <<<"$calls")"
done < <(find src -name CMakeLists.txt -print0)

for name in "${!library_layer[@]}"; do
    layer=${library_layer[$name]}
    for used in ${library_uses[$name]}; do
        if [[ -v library_layer[$used] ]]; then
            top=${library_layer[$used]}
            [ "$top" = "$layer" ] && continue
            [[ " ${allowed[$layer]} " == *" $top "* ]] && continue
            [ "$layer" = dialogs ] && [[ " shell_control shell_icon " == *" $used "* ]] && continue
            echo "library $name ($layer) links $used, of $top: a layer above or beside $layer"
            failed=1
        elif [[ "$used" == Qt6::* ]]; then
            if [[ " $std_only " == *" $layer "* ]]; then
                echo "library $name ($layer) links $used, but $layer is std only"
                failed=1
            fi
        elif [ "$used" != Threads::Threads ]; then
            echo "library $name ($layer) links \"$used\", which is no library of the program"
            failed=1
        fi
    done
done

if [ "$failed" = 0 ]; then
    echo "Layers: every include and every link goes downward (${#library_layer[@]} libraries)."
fi
exit "$failed"
