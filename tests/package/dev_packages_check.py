#!/usr/bin/env python3
"""Holds scripts/dev's demo list (build_packages) to what the build looks
for, so that `scripts/dev demo` installs what building the programs needs
and nothing the tests alone need.

usage: dev_packages_check.py SOURCE_DIR

The build's needs are the find_package and pkg_check_modules calls of the
CMake files outside tests/, bench/ and fuzz/ (what a build with
GM_BUILD_TESTS and GM_BUILD_BENCH off reads), each mapped below to the
Debian package that provides it. Fails, naming the package or the call:
- a package in build_packages that no call needs (nor the compiler);
- a call whose package is not in build_packages, or that has no package
  below (add it here and to build_packages);
- a full list (packages) that does not take in build_packages.
"""
import pathlib
import re
import sys

# What each name the build looks for is, as a Debian package; None: part of
# the C library or of CMake itself.
PROVIDED_BY = {
    "tomlplusplus": "libtomlplusplus-dev",
    "nlohmann_json": "nlohmann-json3-dev",
    "SQLite3": "libsqlite3-dev",
    "PostgreSQL": "libpq-dev",
    "CURL": "libcurl4-openssl-dev",
    "PkgConfig": "pkg-config",
    "nettle": "nettle-dev",  # pkg_check_modules
    "Threads": None,
}
# Looked for in the top CMakeLists.txt only when GM_BUILD_TESTS or
# GM_BUILD_BENCH is on: the full list's, never the demo's.
TESTS_ONLY = {"GTest": "libgtest-dev", "benchmark": "libbenchmark-dev"}
# Building at all: CMake, the make it drives, the compiler.
TOOLCHAIN = {"cmake", "make", "g++"}
NOT_THE_BUILD = ("tests", "bench", "fuzz", "build")


def bash_array(script, name):
    m = re.search(r"^" + name + r"=\(([^)]*)\)", script, re.M)
    if not m:
        return None
    words = re.sub(r"#[^\n]*", "", m.group(1)).split()
    return words


def build_needs(source):
    needs = {}
    for path in sorted(source.rglob("CMakeLists.txt")) + sorted(source.glob("cmake/*.cmake")):
        relative = path.relative_to(source)
        if relative.parts[0] in NOT_THE_BUILD or relative.parts[0].startswith("build"):
            continue
        text = re.sub(r"#[^\n]*", "", path.read_text())
        for m in re.finditer(r"find_package\(\s*(\w+)", text):
            needs.setdefault(m.group(1), str(relative))
        for m in re.finditer(r"pkg_check_modules\(([^)]*)\)", text):
            words = m.group(1).split()[1:]
            for word in words:
                if word not in ("REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                                "NO_CMAKE_ENVIRONMENT_PATH"):
                    needs.setdefault(re.split(r"[<>=]", word)[0], str(relative))
    return needs


def main():
    source = pathlib.Path(sys.argv[1])
    script = (source / "scripts" / "dev").read_text()
    demo = bash_array(script, "build_packages")
    full = bash_array(script, "packages")
    problems = []
    if demo is None or full is None:
        print("scripts/dev: no build_packages=(...) or packages=(...) list")
        return 1
    if '"${build_packages[@]}"' not in full:
        problems.append("packages does not take in \"${build_packages[@]}\"")
    needed = set(TOOLCHAIN)
    for name, where in build_needs(source).items():
        if name in TESTS_ONLY:
            if TESTS_ONLY[name] not in full:
                problems.append(f"{where} looks for {name}: {TESTS_ONLY[name]} is not in packages")
            continue
        if name not in PROVIDED_BY:
            problems.append(f"{where}: {name} has no Debian package in this check's list")
            continue
        package = PROVIDED_BY[name]
        if package is None:
            continue
        needed.add(package)
        if package not in demo:
            problems.append(f"{where} looks for {name}: {package} is not in build_packages")
    for package in demo:
        if package not in needed:
            problems.append(f"build_packages holds {package}, which building the programs "
                            "does not need (it belongs in packages)")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


sys.exit(main())
