#!/usr/bin/env python3
"""Counts the member functions a class declares in its header: every declaration or in-class
definition at the class's own brace depth (nested types, lambdas and initialisers left out);
constructors, destructor, operators, signals, overrides and static functions count, macros do not."""
import re, sys

def strip(text):
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    return text

def count(path, cls):
    text = strip(open(path).read())
    m = re.search(r'\b(class|struct)\s+' + re.escape(cls) + r'\b[^;{]*\{', text)
    if not m:
        raise SystemExit(f'{cls} not in {path}')
    i, depth, stmt, names, paren = m.end(), 1, '', [], 0
    while depth:
        c = text[i]; i += 1
        if depth == 1 and c in '()':
            paren += 1 if c == '(' else -1
        if depth == 1 and paren > 0:
            stmt += c
            continue
        if c == '{':
            if depth == 1:
                head = stmt
                if re.search(r'\)\s*(const)?\s*(noexcept)?\s*(override)?\s*(final)?\s*(->[^{]*)?\s*(:\s*[^{]*)?$', head.strip()) and '(' in head and not re.search(r'\b(struct|class|enum|union)\b', head.split('(')[0]):
                    names.append(head)
            depth += 1; stmt = ''
            continue
        if c == '}':
            depth -= 1
            if depth == 1: stmt = ''
            continue
        if depth > 1: continue
        if c == ';':
            s = stmt.strip()
            if '(' in s and not re.match(r'(Q_[A-Z_]+|using|typedef|friend|static_assert)\b', s) \
               and not re.search(r'\b(struct|class|enum)\b', s.split('(')[0]) \
               and re.search(r'[\w~]+\s*\(', s.split('=')[0] if '=' not in s.split('(')[0] else ''):
                names.append(s)
            stmt = ''
            continue
        stmt += c
        if re.search(r'(public|protected|private|Q_SIGNALS|Q_SLOTS|signals|slots)\s*:\s*$', stmt) and not stmt.rstrip().endswith('::'):
            if not re.search(r'::\s*$', stmt): stmt = ''
        if re.match(r'\s*Q_[A-Z_]+\s*$', stmt) and c == '\n': stmt = ''
    out = []
    for n in names:
        n = ' '.join(n.split())
        mm = re.search(r'(operator\s*[^\s(]+|~?\w+)\s*\(', n)
        out.append(mm.group(1) if mm else n)
    return out

if __name__ == '__main__':
    # Arguments: header:Class pairs; with one pair the names are listed too.
    for arg in sys.argv[1:]:
        path, cls = arg.split(':')
        names = count(path, cls)
        print(f'{cls}\t{len(names)}\t{path}')
        if len(sys.argv) == 2:
            print('  ' + ' '.join(names))
