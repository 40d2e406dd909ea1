#!/usr/bin/env bash
# layers_test.sh SOURCE_DIR: scripts/layers.py on small scratch trees, one edge each: the
# edges against the floors fail with the file and line named, the sanctioned ones pass.
set -euo pipefail
script="$1/scripts/layers.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# tree NAME FILE:INCLUDE...: a fresh tree where each FILE includes INCLUDE (both created).
tree() {
    local root="$tmp/$1"
    shift
    mkdir -p "$root"
    local pair file inc
    for pair in "$@"; do
        file=${pair%%:*} inc=${pair#*:}
        mkdir -p "$root/$(dirname "$file")" "$root/$(dirname "$inc")"
        touch "$root/$inc"
        echo "#include \"$inc\"" >>"$root/$file"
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
    up gtl/List.h:host/KivMain.h
expect 1 "persist/Map.cpp:1: includes messaging/Hub.h" persist-to-messaging persist/Map.cpp:messaging/Hub.h
expect 1 "platform/os/ is for the ws classes and the host files OS_USERS names" \
    core-to-os core/GCore.cpp:platform/os/Thread.h
expect 1 "host/main.cpp:1: includes platform/os/Thread.h: platform/os/ is for the ws classes" \
    host-start-to-os host/main.cpp:platform/os/Thread.h
expect 1 "add-ons, tools and examples see only the SDK" \
    addon-to-host addons/timer/TimerAddon.cpp:host/InputReceiver.h
expect 1 "add-ons, tools and examples see only the SDK" \
    tool-to-ws tools/kivrep/Tool.cpp:platform/ws/WSGFile.h
expect 1 "core/GId.h:1: this header must include nothing of ours" gid-includes core/GId.h:gtl/List.h
expect 0 "includes keep the floors" down \
    host/KivMain.cpp:core/GCore.h messaging/GThread.h:platform/GString.h
expect 0 "includes keep the floors" sanctioned \
    platform/GFile.cpp:platform/ws/WSGFile.h platform/GString.h:core/GId.h \
    platform/ws/wsGThread.h:messaging/GThread.h host/MainApp.h:platform/os/EventLoop.h \
    addons/term/TermAddon.cpp:sdk/kiv/kiv.h addons/term/TermAddon.cpp:components/gciScreen.h
expect 0 "is no longer needed" stale-allowance gtl/List.h:gtl/ListNode.h

[ "$failures" -eq 0 ] || exit 1
echo "layers_test: all cases behave"
