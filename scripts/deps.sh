# deps.sh: makes sure the Debian packages a script needs are present.
# Sourced by the other scripts; `kiv_need pkg...` installs what is missing when run as root,
# and otherwise names the packages and stops.
kiv_need() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "kiv: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y --no-install-recommends "${missing[@]}" </dev/null ||
            { apt-get update </dev/null && apt-get install -y --no-install-recommends "${missing[@]}" </dev/null; } ||
            { echo "kiv: could not install ${missing[*]}" >&2; exit 1; }
    else
        echo "kiv: please install these Debian packages first:" >&2
        echo "    sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

KIV_BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libepoxy-dev)
KIV_TEST_PACKAGES=(libgtest-dev libgmock-dev clang libclang-rt-dev clang-format clang-tidy tmux
    python3 xvfb xdotool x11-apps libx11-dev zlib1g-dev libgl1-mesa-dri abigail-tools lintian
    dpkg-dev fakeroot file xterm fonts-dejavu-core openbox x11-utils)
