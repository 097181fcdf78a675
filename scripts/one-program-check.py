#!/usr/bin/env python3
"""Proves that the CTest tests of an area built as one program run the cases they ran before.

Usage:
  scripts/one-program-check.py list <build dir> <ctest regex>        > listing
  scripts/one-program-check.py compare <before> <after> <ctest regex>
  scripts/one-program-check.py odr <build dir> <program target>

For every CTest test matching the regex, `list` runs its command as CTest would (same working
folder, same environment, e.g. MIREO_TEST_SOURCE) with --gtest_list_tests and prints one line
"<ctest test> <Suite.Name>" per case it would run. `compare` takes a build folder or a saved
listing for each side (before: a build of the old per-file programs) and prints every test whose
cases differ; it exits 1 if any differ, or if a side has a test the other lacks.

`odr` looks for two test files of one program that give one name two meanings (a class or inline
function of the same name in each, outside an unnamed namespace): the linker keeps one of the
definitions for both, silently. It lists every weak symbol defined in two or more of the
program's objects with different sizes (the usual trace of such a clash) and exits 1 if any.
Run it on a build at -O0 (as for scripts/unity-check.py): optimised, one inline definition
compiles to different sizes in different objects. A name of the tests' own code in the list is
a clash to mend; a library's template (Qt's, GoogleTest's) can differ by what else a batch
includes, and is read, not mended.
"""
import collections
import json
import os
import re
import subprocess
import sys


def cases_of(test):
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    for item in props.get("ENVIRONMENT", []):
        k, _, v = item.partition("=")
        env[k] = v
    cwd = props.get("WORKING_DIRECTORY") or os.getcwd()
    out = subprocess.run(test["command"] + ["--gtest_list_tests"], cwd=cwd, env=env,
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"{test['name']}: listing failed ({out.returncode}):\n{out.stderr}")
    cases, suite = [], None
    for line in out.stdout.splitlines():
        text = line.split("#", 1)[0].rstrip()
        if not text:
            continue
        if not line.startswith(" "):
            suite = text
        else:
            cases.append(suite + text.strip())
    return cases


def listing(source, regex):
    got = collections.defaultdict(list)
    if os.path.isfile(source):
        for line in open(source):
            name, case = line.split()
            got[name].append(case)
        return {k: v for k, v in got.items() if re.search(regex, k)}
    info = json.loads(subprocess.run(["ctest", "--show-only=json-v1", "-R", regex], cwd=source,
                                     capture_output=True, text=True, check=True).stdout)
    for test in info["tests"]:
        got[test["name"]] = cases_of(test)
    return got


def odr(build, target):
    objs = [os.path.join(d, f) for d, _, fs in os.walk(build) if f"/CMakeFiles/{target}.dir" in d + "/"
            for f in fs if f.endswith(".o")]
    if not objs:
        raise SystemExit(f"no objects of {target} under {build}")
    sizes = collections.defaultdict(lambda: collections.defaultdict(list))
    for o in objs:
        out = subprocess.run(["nm", "--defined-only", "-S", o], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[2] in ("W", "V", "u"):
                sizes[parts[3]][parts[1]].append(os.path.relpath(o, build))
    bad = {n: s for n, s in sizes.items() if len(s) > 1}
    for name, by_size in sorted(bad.items()):
        demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip()
        print(demangled)
        for size, where in sorted(by_size.items()):
            print(f"  size {int(size, 16)}: {', '.join(sorted(where))}")
    print(f"{target}: {len(objs)} objects, {len(bad)} names with two sizes")
    return 1 if bad else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "odr":
        return odr(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "list":
        for name, cases in sorted(listing(sys.argv[2], sys.argv[3]).items()):
            for c in cases:
                print(name, c)
        return 0
    if len(sys.argv) != 5 or sys.argv[1] != "compare":
        print(__doc__, file=sys.stderr)
        return 2
    before, after = listing(sys.argv[2], sys.argv[4]), listing(sys.argv[3], sys.argv[4])
    bad = 0
    for name in sorted(set(before) | set(after)):
        if name not in after or name not in before:
            print(f"{name}: only {'before' if name in before else 'after'}")
            bad += 1
            continue
        b, a = sorted(before[name]), sorted(after[name])
        if b != a:
            bad += 1
            print(f"{name}: differs; before only {sorted(set(b) - set(a))}, after only {sorted(set(a) - set(b))}")
    n = sum(len(v) for v in after.values())
    print(f"{len(after)} CTest tests, {n} cases after; {bad} differ")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
