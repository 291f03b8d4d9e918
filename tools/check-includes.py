#!/usr/bin/env python3
# Keeps the include floors: no two lower modules need each other, no lower floor reaches a window.

import pathlib
import re
import sys

SOURCE_FOLDERS = (
    "platform", "settings", "history", "meter", "dialogs", "shell", "resources", "tools",
)
# Where a module (a .cpp with its .h) never includes a module that includes it back.
CYCLE_FREE_FOLDERS = ("platform", "settings", "history", "tools")
# Floors below the windows, and the windows' own floors (with their pictures) they never include.
LOWER_FLOORS = ("platform", "settings", "history")
WINDOW_FLOORS = ("meter", "dialogs", "shell", "resources")
# Includes a module must not have, with why.
FORBIDDEN = {
    "shell/frm_tray_icon": {"meter/main_window.h": "the tray window knows only its callback owner"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def module_of(path):
    """The module a source file belongs to: its folder and base name, as "platform/hive"."""
    return path.with_suffix("").as_posix()


def floor_of(path):
    return path.parts[0] if path.parts else ""


def resolve(root, source, name):
    """The file an include names, relative to the root, or None for one outside the tree."""
    for base in ((root / source).parent, root):
        candidate = (base / name).resolve()
        if candidate.is_file():
            try:
                return candidate.relative_to(root)
            except ValueError:
                return None
    return None


def read_includes(root):
    """Every source file with the files it includes, in file order."""
    includes = {}
    for folder in SOURCE_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            source = path.relative_to(root)
            text = path.read_text(encoding="utf-8", errors="replace")
            found = (resolve(root, source, name) for name in INCLUDE.findall(text))
            includes[source] = list(dict.fromkeys(t for t in found if t is not None))
    return includes


def check(root):
    """Every broken rule as one line naming the file and what it includes."""
    includes = read_includes(root)

    # Which modules each module includes, from its .h and its .cpp together.
    needs = {}
    for source, targets in includes.items():
        mine = module_of(source)
        needs.setdefault(mine, set()).update(
            module_of(t) for t in targets if module_of(t) != mine
        )

    violations = []
    for source, targets in includes.items():
        mine = module_of(source)
        for target in targets:
            theirs = module_of(target)
            if (
                floor_of(source) in CYCLE_FREE_FOLDERS
                and theirs != mine
                and mine in needs.get(theirs, ())
            ):
                violations.append(f"{source}: includes {target}, which includes it back")
            if floor_of(source) in LOWER_FLOORS and floor_of(target) in WINDOW_FLOORS:
                violations.append(f"{source}: includes {target}, from a floor above it")
            why = FORBIDDEN.get(mine, {}).get(target.as_posix())
            if why:
                violations.append(f"{source}: includes {target}, but {why}")

    return violations


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent.parent)
    root = root.resolve()
    violations = check(root)
    for line in violations:
        print(line)
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
