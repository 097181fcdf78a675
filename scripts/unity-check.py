#!/usr/bin/env python3
"""Finds file-local names that two sources of one unity batch both define.

Usage: scripts/unity-check.py <build dir> <check build dir>

The check build is configured with -DMIREO_UNITY_BUILD=OFF
"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g0" and has compiled the objects of the unity-built
targets (at -O0 no helper is inlined away, so every one used shows in its object).

The first build's unity-batches/<target>.txt lists each batch (cmake/MireoUnity.cmake); the
check build's objects say which names each source defines for itself: functions and variables
in an unnamed namespace and statics at file scope. Two sources of a batch that define the same
such name share one translation unit, where the later one clashes with the earlier or quietly
calls it; so does a source whose own name equals a function another source of the batch calls.
Name the source in the target's SKIP list. Exits 1 when it finds any.
"""
import collections
import os
import re
import subprocess
import sys


# GoogleTest's printer hook: a test source's own PrintTo takes a type of that source, found by
# argument-dependent lookup only for that type, so two of them in a batch are two overloads and
# GoogleTest's calls of its own PrintTo keep meaning the same.
GTEST_HOOKS = {"PrintTo"}


def local_names(obj):
    out = subprocess.run(["nm", "-C", "--defined-only", obj], capture_output=True, text=True,
                         check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2]
        anon = "(anonymous namespace)::" in name
        if name.startswith(("typeinfo ", "vtable ", "VTT ", "construction vtable ")):
            continue
        # Outside an unnamed namespace only statics at file scope count (a qualified local
        # symbol is a function's own static or an instantiation, which cannot clash).
        if "[clone" in name or (not anon and (kind not in "tdbr" or "::" in name)):
            continue
        if name.startswith(("_GLOBAL__", "__static_initialization", "guard variable",
                            "qt_meta_", ".")) or "lambda" in name.split("(")[0]:
            continue
        if anon:
            name = name.split("(anonymous namespace)::", 1)[1]
        # The outermost name: a helper class's members count as the class.
        base = re.split(r"[(<]|::", name, 1)[0].strip()
        if base and not base.startswith("qt_") and base != "staticMetaObject":
            names.add(base)
    return names


def free_functions(obj):
    """Names of functions at namespace scope, outside an unnamed namespace, that the object
    defines or calls: a file-local name equal to one of them changes what the other source's
    call means once both share a translation unit."""
    out = subprocess.run(["nm", "-C", obj], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        name = line[19:] if len(line) > 19 and line[16] == " " else line.split(None, 1)[-1]
        head = name.split("(")[0]
        # A function of a named namespace (lower-case here, classes are capitalised) counts
        # by its own name: a using-directive makes it callable unqualified.
        parts = head.split("::")
        if "(" in name and "anonymous" not in name and " " not in head and all(
                p[:1].islower() for p in parts[:-1]) and "operator" not in head:
            names.add(parts[-1])
    return names


def header_constants(root):
    """Names that a header defines (constants, inline helpers): every source that includes
    it carries its own copy at -O0, which is no clash."""
    names = set()
    pat = re.compile(r"\b(?:const|constexpr|inline)\b[^;(){}\n]*?\b([A-Za-z_]\w*)\s*(?:=|\{|\[|\()")
    for top in ("client", "platform", "adapters", "vistrel", "mp4", "updater", "tests"):
        for d, _, files in os.walk(os.path.join(root, top)):
            for f in files:
                if f.endswith(".h"):
                    names.update(pat.findall(open(os.path.join(d, f), errors="replace").read()))
    return names


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    unity, plain = sys.argv[1], sys.argv[2]
    found = False
    from_headers = header_constants(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    batches_dir = os.path.join(unity, "unity-batches")
    for manifest in sorted(os.listdir(batches_dir)):
        target = manifest[:-4]
        batches = collections.defaultdict(list)
        for line in open(os.path.join(batches_dir, manifest)):
            group, src = line.split()
            batches[group].append(src)
        objs = {}
        for root, _, files in os.walk(plain):
            if f"/CMakeFiles/{target}.dir" not in root + "/":
                continue
            for f in files:
                if f.endswith(".o"):
                    rel = os.path.relpath(os.path.join(root, f), plain)
                    objs[rel.split(f"{target}.dir/", 1)[1][:-2]] = os.path.join(root, f)
        for group, srcs in batches.items():
            owner = {}
            calls = {}
            for src in srcs:
                key = next((k for k in objs
                            if src == k.replace("__/", "") or src.endswith("/" + k.replace("__/", ""))), None)
                if key is not None:
                    calls[src] = free_functions(objs[key])
            for src in srcs:
                key = next((k for k in objs
                            if src == k.replace("__/", "") or src.endswith("/" + k.replace("__/", ""))), None)
                if key is None:
                    print(f"{target}: no object for {src} in {plain}", file=sys.stderr)
                    return 2
                for n in sorted(local_names(objs[key]) - from_headers):
                    if n.startswith("__") or n.isupper():
                        continue  # the C library's and Qt's own header statics
                    if n in GTEST_HOOKS:
                        continue
                    for other in srcs:
                        if other != src and n in calls.get(other, ()):
                            print(f"{target} batch {group}: {src} defines {n} for itself, "
                                  f"{other} calls or defines {n}")
                            found = True
                    if n in owner:
                        print(f"{target} batch {group}: {src} and {owner[n]} both define {n}")
                        found = True
                    else:
                        owner[n] = src
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
