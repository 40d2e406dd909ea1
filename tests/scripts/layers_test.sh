#!/usr/bin/env bash
# layers_test.sh SOURCE_DIR: scripts/layers.py on small scratch trees, one edge each: the
# edges against the floors fail with the file and line named, the sanctioned ones pass.
set -euo pipefail
script="$1/scripts/layers.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# tree NAME FILE:INCLUDE...: a fresh tree where each FILE includes INCLUDE (both created; an
# include kiv/core/X.h is the file core/X.h, kiv/X.h is sdk/kiv/X.h). The headers in $public
# are the public ones.
public="core/GCore.h core/GId.h components/gciScreen.h gtl/List.h gtl/ListNode.h platform/GString.h"
tree() {
    local root="$tmp/$1"
    shift
    mkdir -p "$root/cmake"
    printf '%s\n' "# public" $public >"$root/cmake/public_headers.txt"
    local pair file inc path
    for pair in "$@"; do
        file=${pair%%:*} inc=${pair#*:} path=$inc
        case $inc in
            kiv/*/*) path=${inc#kiv/} ;;
            kiv/*) path=sdk/$inc ;;
        esac
        mkdir -p "$root/$(dirname "$file")" "$root/$(dirname "$path")"
        touch "$root/$path"
        echo "#include \"$inc\"" >>"$root/$file"
    done
    for path in $public; do
        mkdir -p "$root/$(dirname "$path")"
        touch "$root/$path"
    done
    echo "$root"
}

# expect STATUS TEXT NAME FILE:INCLUDE...
expect() {
    local status=$1 text=$2 name=$3
    shift 3
    local root out got=0
    root=$(tree "$name" "$@")
    out=$(python3 "$script" "$root") || got=$?
    if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL $name: status $got (wanted $status), output:" >&2
        echo "$out" >&2
        failures=$((failures + 1))
    fi
}

expect 1 "gtl/List.h:1: includes host/KivMain.h: host/ (floor 4) is above gtl/ (floor 0)" \
    up gtl/List.h:kiv/host/KivMain.h
expect 1 "persist/Map.cpp:1: includes messaging/Hub.h" persist-to-messaging \
    persist/Map.cpp:kiv/messaging/Hub.h
expect 1 "platform/os/ is for the ws classes and the host files OS_USERS names" \
    core-to-os core/GCore.cpp:kiv/platform/os/Thread.h
expect 1 "host/main.cpp:1: includes platform/os/Thread.h: platform/os/ is for the ws classes" \
    host-start-to-os host/main.cpp:kiv/platform/os/Thread.h
expect 1 "add-ons, tools and examples see only the SDK" \
    addon-to-host addons/timer/TimerAddon.cpp:kiv/host/InputReceiver.h
expect 1 "add-ons, tools and examples see only the SDK" \
    tool-to-ws tools/kivrep/Tool.cpp:kiv/platform/ws/WSGFile.h
expect 1 "add-ons, tools and examples see only the SDK" \
    addon-to-private addons/term/TermAddon.cpp:kiv/persist/FileOps.h
expect 1 "core/GCore.h:1: includes persist/FileOps.h: a public header includes only public ones" \
    public-to-private core/GCore.h:kiv/persist/FileOps.h
expect 1 "sdk/kiv/kiv.h:1: includes core/ComponentImages.h: a public header includes only public" \
    kit-to-private sdk/kiv/kiv.h:kiv/core/ComponentImages.h
# A listed header that is not there.
root=$(tree listed-missing core/GCore.h:kiv/core/GId.h)
rm "$root/components/gciScreen.h"
out=$(python3 "$script" "$root") && status=0 || status=$?
grep -qF "components/gciScreen.h: no such header" <<<"$out" && [ "$status" -eq 1 ] ||
    { echo "FAIL listed-missing: status $status, output: $out" >&2; failures=$((failures + 1)); }
expect 1 "core/GId.h:1: this header must include nothing of ours" gid-includes \
    core/GId.h:kiv/gtl/List.h
# The engine's folders are named under kiv/ everywhere, tests too.
old_form=(1 "tests/core/GCoreTest.cpp:1: names core/GId.h: include it as kiv/core/GId.h")
expect "${old_form[@]}" old-form tests/core/GCoreTest.cpp:core/GId.h
expect 0 "includes keep the floors" down \
    host/KivMain.cpp:kiv/core/GCore.h messaging/GThread.h:kiv/platform/GString.h
expect 0 "includes keep the floors" sanctioned \
    platform/GFile.cpp:kiv/platform/ws/WSGFile.h platform/GString.h:kiv/core/GId.h \
    platform/ws/wsGThread.h:kiv/messaging/GThread.h host/MainApp.h:kiv/platform/os/EventLoop.h \
    addons/term/TermAddon.cpp:kiv/kiv.h addons/term/TermAddon.cpp:kiv/components/gciScreen.h \
    sdk/kiv/kiv.h:kiv/core/GCore.h tests/core/GCoreTest.cpp:kiv/persist/FileOps.h
expect 0 "is no longer needed" stale-allowance gtl/List.h:kiv/gtl/ListNode.h

[ "$failures" -eq 0 ] || exit 1
echo "layers_test: all cases behave"
