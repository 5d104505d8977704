#!/usr/bin/env python3
"""The include arrows between the client's folders: folder -> folder with the number of #include lines.

Client/'s top level is the shell and the session ("Client"); each other folder counts with its
subfolders, apart from Client/Dialogs/Base (the toolkit's dialog base). With --check it fails when a
part's folder includes the main window's headers or the shell's wiring, which the parts reach only
through the hooks' headers at Client/'s top level, and when a file outside the web library
(Client/WebViews/ and the parts' Web/ subfolders) includes one of its headers.
"""
import argparse
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"(Client/[^"]+)"', re.M)
# The shell's wiring: only the shell and the main window include these (and the web module's entry
# its own interface).
WIRING = re.compile(r'^Client/(Install[A-Za-z]*|WebViewsModule)\.h$')


def folder(path):
    parts = path.split('/')
    if len(parts) == 2:
        return 'Client'
    if parts[1] == 'Dialogs' and len(parts) > 3 and parts[2] == 'Base':
        return 'Dialogs/Base'
    return parts[1]


def in_web_library(path):
    return path.startswith('Client/WebViews/') or '/Web/' in path


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=pathlib.Path(__file__).resolve().parent.parent, type=pathlib.Path)
    parser.add_argument('--check', action='store_true', help='fail when a part includes the main window or the wiring')
    args = parser.parse_args()

    arrows = collections.Counter()
    faults = []
    for file in sorted((args.root / 'Client').rglob('*')):
        if file.suffix not in ('.h', '.cpp'):
            continue
        source = file.relative_to(args.root).as_posix()
        here = folder(source)
        for target in INCLUDE.findall(file.read_text(encoding='utf-8', errors='replace')):
            there = folder(target)
            if here != there:
                arrows[(here, there)] += 1
            if source == 'Client/WebViews/WebViewsModuleEntry.cpp' and target == 'Client/WebViewsModule.h':
                continue
            if here not in ('Client', 'MainWindow') and (there == 'MainWindow' or WIRING.match(target)):
                faults.append(f'{source}: {target}')
            if in_web_library(target) and not in_web_library(source):
                faults.append(f'{source}: {target} (the web library)')

    for (here, there), count in sorted(arrows.items()):
        print(f'{here} -> {there}: {count}')
    if args.check and faults:
        print('\nincludes across the hooks or into the web library:', *faults, sep='\n  ', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
