#!/usr/bin/env python3
"""Checks that the source folders include each other one way only.

    platform <- core <- db <- render <- {runners, definitions, crosstab, sybase} <- server

A folder under drivers/ may include its own headers, those of a lower folder
and those of its own level; platform/ includes none of drivers/ or dbaccess/;
dbaccess/ includes only its own headers and platform/. Prints every include
that runs the wrong way and exits 1 when there is one.

Usage: check_includes.py [SOURCE_ROOT]    (default: the parent of scripts/)
       check_includes.py --self-test      (plants a wrong-way include in a
                                           scratch tree and expects a refusal)
"""
import os
import re
import sys
import tempfile

LEVEL = {"core": 1, "db": 2, "render": 3, "runners": 4, "definitions": 4,
         "crosstab": 4, "sybase": 4, "server": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = (".c", ".cpp", ".h", ".hpp")


def sources(folder):
    for base, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCE):
                yield os.path.join(base, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def wrong_way(root):
    """Every wrong-way include under `root` as "file:line: text"."""
    found = []
    platform_headers = set(os.listdir(os.path.join(root, "platform"))) \
        if os.path.isdir(os.path.join(root, "platform")) else set()
    for path in sources(os.path.join(root, "drivers")):
        folder = os.path.relpath(path, os.path.join(root, "drivers")).split(os.sep)[0]
        own = LEVEL.get(folder)
        for number, target in includes(path):
            top = target.split("/")[0] if "/" in target else None
            if own is None:
                found.append(f"{path}:{number}: folder '{folder}' has no place in the layering")
                break
            if top in LEVEL and LEVEL[top] > own:
                found.append(f"{path}:{number}: {folder} includes {target}")
    for path in sources(os.path.join(root, "platform")):
        for number, target in includes(path):
            if "/" in target or target not in platform_headers:
                found.append(f"{path}:{number}: platform includes {target}")
    dbaccess = os.path.join(root, "dbaccess")
    for path in sources(dbaccess):
        for number, target in includes(path):
            local = os.path.exists(os.path.join(os.path.dirname(path), target))
            if not local and target not in platform_headers:
                found.append(f"{path}:{number}: dbaccess includes {target}")
    return found


def self_test():
    """The check passes a sound scratch tree and refuses a planted wrong-way include."""
    def tree(files):
        root = tempfile.mkdtemp(prefix="include_check_")
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        return root
    sound = {"platform/ora7.h": "", "platform/ora7.cpp": '#include "ora7.h"\n',
             "drivers/core/a.h": '#include "ora7.h"\n',
             "drivers/server/main.cpp": '#include "core/a.h"\n#include "runners/r.h"\n',
             "drivers/runners/r.h": '#include "definitions/d.h"\n#include "render/x.h"\n',
             "dbaccess/loop.cpp": '#include "loop.h"\n#include "ora7.h"\n', "dbaccess/loop.h": ""}
    planted = [("drivers/core/b.cpp", '#include "server/command_interpreter.h"\n'),
               ("drivers/db/c.cpp", '#include "render/delivery.h"\n'),
               ("drivers/render/e.cpp", '#include "runners/runner_services.h"\n'),
               ("platform/p.cpp", '#include "core/run_context.h"\n'),
               ("dbaccess/q.cpp", '#include "db/dictionary.h"\n')]
    ok = not wrong_way(tree(sound))
    for rel, text in planted:
        if len(wrong_way(tree({**sound, rel: text}))) != 1:
            print(f"self-test: the wrong-way include in {rel} was not reported")
            ok = False
    print("self-test passed" if ok else "self-test FAILED")
    return 0 if ok else 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = wrong_way(root)
    for line in found:
        print(line)
    print(f"{len(found)} wrong-way include(s)" if found else "includes run one way")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
