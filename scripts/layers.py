#!/usr/bin/env python3
"""layers.py: keeps the floors of the tree. Reads every #include of the product folders and
fails on an include that reaches a higher floor, on platform/os/ used outside the ws classes
and the host files OS_USERS names, on an add-on, tool or example that includes past the SDK, on
a public header (cmake/public_headers.txt, sdk/kiv/) that includes a private one, and on an
include of the engine's folders not named under kiv/ ("kiv/core/GId.h", as the installed SDK
has it).

Ground floor first: gtl/ and the portable classes of platform/; persist/; core/ and
messaging/; platform/ws/ (each ws class derives from the portable class it implements);
console/, components/, host/; sdk/. An include on the same floor or lower is fine.

    python3 scripts/layers.py [ROOT]     exit 0: every edge keeps the floors; 1: it lists those that do not
"""
import fnmatch
import os
import re
import sys

FLOORS = [
    ("platform/os/", None),  # reached only through OS_USERS below
    ("platform/ws/", 3),
    ("gtl/", 0),
    ("platform/", 0),
    ("persist/", 1),
    ("core/", 2),
    ("messaging/", 2),
    ("console/", 4),
    ("components/", 4),
    ("host/", 4),
    ("sdk/", 5),
]

# Folders that see only the installed SDK (and their own neighbours); the SDK is the add-on kit
# in sdk/kiv/ and the headers cmake/public_headers.txt lists, as cmake/Install.cmake installs.
SDK_ONLY = ("addons/", "tools/", "examples/")
PUBLIC_LIST = "cmake/public_headers.txt"

# The engine's folders: every include of them names them under kiv/, the one header root.
KIV_FOLDERS = ("gtl", "platform", "core", "persist", "messaging", "console", "components", "host")
OLD_FORM_ALLOWED = False

# Who may include platform/os/: the ws classes, and the host's application object, which is the
# process's event loop.
OS_USERS = [
    ("platform/ws/*", "the ws classes are written over the OS layer"),
    ("platform/os/*", "the OS layer's own files"),
    ("host/MainApp.h", "MainApp, the host's application object, is the process's event loop"),
    ("host/Reloader.*", "a reload watches the images' folders and copies each new build where "
                        "only kiv reaches it"),
    ("host/StartFailure.cpp", "a failed start sums up the loader's held failure lines in its "
                              "one line"),
]

# Edges against the floors that the design sanctions: (file, included, why).
ALLOWED = [
    ("*", "core/GId.h",
     "the id header includes nothing of ours, so platform/ and persist/ may use it"),
    ("platform/G*.cpp", "platform/ws/*",
     "a portable class's constructor makes its ws implementation: the one sanctioned bridge"),
    ("core/GComponent.cpp", "platform/ws/WSGComponent.h",
     "the same bridge for GComponent"),
    ("messaging/GThread.cpp", "platform/ws/wsGThread.h", "the same bridge for GThread"),
    ("messaging/GSemaphore.cpp", "platform/ws/wsGSemaphore.h", "the same bridge for GSemaphore"),
    ("core/Globals.cpp", "*",
     "every global object is defined in this one file, in construction order"),
]

# Headers that include nothing of ours, so the OS layer may use them too (checked below).
LEAVES = {
    "platform/KivApi.h": "the export macros, which every header of the core may need",
    "platform/GSignalStack.h": "a signal stack for the calling thread, which the OS layer's "
                               "threads need as much as the add-ons' own",
    "platform/Printable.h": "the one escaping function for texts from files and add-ons, which "
                            "the OS layer's loader reasons need as much as the host",
}

PRODUCT = ("gtl", "platform", "persist", "core", "messaging", "console", "components", "host",
           "sdk", "addons", "tools", "examples")
# Read for the include form only.
OTHERS = ("tests", "bench", "fuzz")
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def floor_of(path):
    for prefix, floor in FLOORS:
        if path.startswith(prefix):
            return prefix, floor
    return None, None


public = set()  # the public headers, read from PUBLIC_LIST


def in_sdk(path):
    return path in public or path.startswith("sdk/kiv/")


def resolve(root, src, kind, name):
    """(tree path, old form?) of an include, or (None, False) for a header from outside the tree."""
    first = name.split("/")[0]
    if name.startswith("kiv/"):
        rest = name[len("kiv/"):]
        t = rest if rest.split("/")[0] in KIV_FOLDERS else os.path.join("sdk", name)
        if os.path.isfile(os.path.join(root, t)):
            return t, False
    tries = []
    if kind == '"':
        tries.append(os.path.join(os.path.dirname(src), name))
    tries.append(name)
    for t in tries:
        t = os.path.normpath(t)
        if not t.startswith("..") and os.path.isfile(os.path.join(root, t)):
            return t, t == name and first in KIV_FOLDERS
    return None, False


used = set()  # the allow-list entries some edge needed


def allowed(src, dst):
    for i, (s, d, _) in enumerate(ALLOWED):
        if fnmatch.fnmatchcase(src, s) and fnmatch.fnmatchcase(dst, d):
            used.add(i)
            return True
    return False


def check_edge(src, dst):
    """What is wrong with src including dst, or None."""
    if dst.startswith("platform/os/") and not any(fnmatch.fnmatchcase(src, p) for p, _ in OS_USERS):
        return "platform/os/ is for the ws classes and the host files OS_USERS names"
    if src.startswith(SDK_ONLY):
        top = "/".join(src.split("/")[:2]) + "/"
        if src.startswith("addons/") and dst.startswith("addons/"):
            return None  # the bundled add-ons share their parts
        if dst.startswith(top) or in_sdk(dst):
            return None
        return "add-ons, tools and examples see only the SDK"
    if src.startswith("platform/os/"):
        if dst.startswith("platform/os/") or dst in LEAVES:
            return None
        return "the OS layer includes nothing above it"
    sp, sf = floor_of(src)
    dp, df = floor_of(dst)
    if not (sf is None or df is None or df <= sf or allowed(src, dst)):
        return f"{dp} (floor {df}) is above {sp} (floor {sf})"
    if in_sdk(src) and not in_sdk(dst):
        return "a public header includes only public ones (" + PUBLIC_LIST + ")"
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    listed = os.path.join(root, PUBLIC_LIST)
    if os.path.isfile(listed):
        with open(listed, encoding="utf-8") as text:
            public.update(l.strip() for l in text if l.strip() and not l.startswith("#"))
    bad = 0
    edges = 0
    for p in sorted(public):
        if not os.path.isfile(os.path.join(root, p)):
            print(f"{PUBLIC_LIST}: {p}: no such header")
            bad += 1
    for top in PRODUCT + OTHERS:
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCES):
                    continue
                src = os.path.relpath(os.path.join(dirpath, f), root)
                with open(os.path.join(root, src), encoding="utf-8", errors="replace") as text:
                    for n, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        dst, old = resolve(root, src, m.group(1), m.group(2))
                        if dst is None:
                            continue
                        if old and not OLD_FORM_ALLOWED:
                            print(f"{src}:{n}: names {dst}: include it as kiv/{dst}")
                            bad += 1
                        if top in OTHERS:
                            continue
                        edges += 1
                        why = check_edge(src, dst)
                        if why:
                            print(f"{src}:{n}: includes {dst}: {why}")
                            bad += 1
    # The id header and the leaves are allowed everywhere only while they include nothing of ours.
    for leaf in ["core/GId.h"] + sorted(LEAVES):
        path = os.path.join(root, leaf)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as text:
            for n, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                dst = m and resolve(root, leaf, m.group(1), m.group(2))[0]
                if dst and dst not in LEAVES:
                    print(f"{leaf}:{n}: this header must include nothing of ours")
                    bad += 1
    for i, (s, d, _) in enumerate(ALLOWED):
        if i not in used:
            print(f"layers: note: the allowance {s} -> {d} is no longer needed")
    if bad:
        print(f"layers: {bad} include(s) against the floors (see CONTRIBUTING.md, The floors)")
        return 1
    print(f"layers: {edges} includes keep the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
