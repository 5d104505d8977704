#!/usr/bin/env python3
"""Writes the test files of one test program into batch files of a few files each.

A test file's own names (helpers in an anonymous namespace, constants, fixtures) would clash with
another file's in one translation unit, so each file is compiled inside a namespace of its own. Its
includes are repeated in front of that namespace, at file scope: inside the namespace they are then
already guarded and add nothing. Files that include their moc output or define main are left out.
Files are included by their paths below the checkout (which is on the include path), never by
absolute ones, so that a batch compiles the same in every clone and the compiler cache serves it.

Usage: test_batches.py <out-dir> <files-per-batch> <checkout> <source>...
Prints two lines: the batched sources, then the batch files, each a CMake list.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def preamble(path, text, root):
    lines = []
    in_comment = False
    for line in text.splitlines():
        s = line.strip()
        if in_comment:
            in_comment = '*/' not in s
            continue
        if s.startswith('/*'):
            in_comment = '*/' not in s
            continue
        if not s or s.startswith('//'):
            continue
        if s.startswith('#') or s in ('extern "C" {', '}'):
            m = INCLUDE.match(line)
            if m:
                local = os.path.join(os.path.dirname(path), m.group(1))
                if os.path.exists(local):
                    line = '#include "%s"' % os.path.relpath(os.path.abspath(local), root)
            lines.append(line)
            continue
        break
    return lines


def main():
    out_dir, size, root, sources = sys.argv[1], int(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4:]
    os.makedirs(out_dir, exist_ok=True)
    batched, batches, current = [], [], []

    def flush():
        if not current:
            return
        name = os.path.join(out_dir, 'batch_%d.cpp' % len(batches))
        body = '// Generated: test files compiled together, each in a namespace of its own.\n'
        # A file's classes that use its anonymous namespace are its own, as in a file compiled alone;
        # included here, the compiler would take them for a header's.
        body += '#pragma GCC diagnostic ignored "-Wsubobject-linkage"\n'
        for i, (src, pre) in enumerate(current):
            body += '\n'.join(pre) + '\nnamespace qorvel_test_file_%d {\n#include "%s"\n}\n' % (i, os.path.relpath(os.path.abspath(src), root))
        old = open(name).read() if os.path.exists(name) else None
        if old != body:
            with open(name, 'w') as f:
                f.write(body)
        batches.append(name)
        current.clear()

    for src in sources:
        if not src.endswith('.cpp'):
            continue
        text = open(src, encoding='utf-8').read()
        if re.search(r'#\s*include\s*"[^"]+\.moc"', text) or re.search(r'\bint\s+main\s*\(', text):
            continue
        current.append((src, preamble(src, text, root)))
        batched.append(src)
        if len(current) == size:
            flush()
    flush()
    print(';'.join(batched))
    print(';'.join(batches))


main()
