#!/usr/bin/env python3
"""The layer check: every include of the C++ sources and every import of the Python tools runs
down the layer table (scripts/layers.txt, explained in SDK/source/SoundEngine/LAYERS.md).

    python3 scripts/check_layers.py [--root DIR] [--table FILE] [--update | --loops]

A file belongs to the longest folder (or module) of the table that holds it. An include from one
folder to another is allowed when the other folder stands lower in the table: in a lower layer, or
on an earlier line of the same layer. Folders on one line are siblings and do not include each
other. The table's "pending" lines list the upward edges that are still to be untangled, each with
its number of includes; the check accepts exactly those. It fails on any other upward include
(naming the file and the line), on a pending edge whose count went up, and on a pending line that
no longer matches the code (then it prints the line to write; --update writes those, and only
those, into the table: it lowers counts and deletes edges, it never adds or raises one).
--loops prints the folders that lie on loops (each group reaches every other of its group).

In a C++ area it also holds every function and member that a header declares to the header's own
folder (the table's unit that holds it). A definition in another folder fails, named with its
header, its file and line and its qualified name, unless the area's page of seams (the table's
"seams" line) lists the header with that folder; a listed folder that defines nothing of its
header any more is reported too, so that the list stays true. Headers of a "public" folder (the
interface the game compiles against) are left out: the engine defines them where the work lies.
Definitions are found without a C++ parser (scripts/cpp_definitions.py says how): from each header
the classes it defines and the free functions it declares, with their namespaces; from every file
the qualified definitions (`Q::member(...) {`, static data members) and the plain ones at namespace
scope. A qualifier is resolved as C++ resolves it (enclosing namespaces, `using namespace`, a class
the file defines itself), a plain function by the headers the file includes and its number of
parameters; what cannot be placed for sure is left out rather than guessed.
Standard library only; it reads the sources as text and runs in a second or two.
"""
import argparse
import ast
import os
import re
import sys
from collections import defaultdict

import cpp_definitions

CPP_SUFFIXES = ('.h', '.hpp', '.c', '.cpp', '.inl')
HEADER_SUFFIXES = ('.h', '.hpp')
# A seam of the seams page: "- `HEADER` defined in `FOLDER`, `FOLDER` and `FOLDER`: why ...".
SEAM_START = re.compile(r'^[-*] `([^`]+)` defined in\b')
SEAM = re.compile(r'^[-*] `(?P<header>[^`]+)` defined in (?P<folders>`[^`]+`(?:(?:,| and|, and) `[^`]+`)*):')
CPP_INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class TableError(Exception):
    pass


class Area:
    """One language's part of the table: its sources, where their includes resolve, its layers."""

    def __init__(self, name):
        self.name = name
        self.language = None
        self.sources = []       # folders whose files are checked
        self.search = []        # folders an include or an absolute import is looked up in
        self.rank = {}          # unit -> (layer index, line index)
        self.layer_of = {}      # unit -> layer name
        self.layers = []        # layer names, lowest first
        self.lines = 0
        self.pending = {}       # (from unit, to unit) -> count
        self.pending_line = {}  # (from unit, to unit) -> line number in the table
        self.seams = None       # the page that lists the seams (c++): definitions allowed elsewhere
        self.public = []        # folders whose headers declare what the folders above define
        self.unit_cache = {}    # path -> its unit (see unit_of)


def read_table(path):
    areas = []
    area = None
    with open(path, encoding='utf-8') as table:
        for number, raw in enumerate(table, 1):
            words = raw.split('#', 1)[0].split()
            if not words:
                continue
            where = f'{path}:{number}'
            keyword, rest = words[0], words[1:]
            if keyword == 'area':
                area = Area(' '.join(rest))
                areas.append(area)
                continue
            if area is None:
                raise TableError(f'{where}: "{keyword}" before the first "area" line')
            if keyword == 'language':
                if rest not in (['c++'], ['python']):
                    raise TableError(f'{where}: the language is "c++" or "python"')
                area.language = rest[0]
            elif keyword == 'sources':
                area.sources += rest
            elif keyword == 'search':
                area.search += rest
            elif keyword == 'seams':
                if len(rest) != 1 or area.seams is not None:
                    raise TableError(f'{where}: an area names one page of seams')
                area.seams = rest[0]
            elif keyword == 'public':
                area.public += rest
            elif keyword == 'layer':
                if len(rest) != 1:
                    raise TableError(f'{where}: a layer has a one-word name')
                area.layers.append(rest[0])
            elif keyword == 'pending':
                if len(rest) != 4 or rest[1] != '->' or not rest[3].isdigit():
                    raise TableError(f'{where}: write "pending FROM -> TO COUNT"')
                edge = (rest[0], rest[2])
                if edge in area.pending:
                    raise TableError(f'{where}: {edge[0]} -> {edge[1]} is listed twice')
                area.pending[edge] = int(rest[3])
                area.pending_line[edge] = number
            else:
                # A line of folders (or modules) inside the current layer: siblings of one rank.
                if not area.layers:
                    raise TableError(f'{where}: "{keyword}" stands before the first "layer" line')
                area.lines += 1
                for unit in words:
                    if unit in area.rank:
                        raise TableError(f'{where}: {unit} is listed twice')
                    area.rank[unit] = (len(area.layers) - 1, area.lines)
                    area.layer_of[unit] = area.layers[-1]
    for area in areas:
        if area.language is None or not area.sources:
            raise TableError(f'{path}: the area "{area.name}" needs a "language" and a "sources" line')
    return areas


def unit_of(area, path):
    """The longest unit of the table that is the file itself or one of its folders."""
    if path in area.unit_cache:
        return area.unit_cache[path]
    best = None
    for unit in area.rank:
        if (path == unit or path.startswith(unit + '/')) and (best is None or len(unit) > len(best)):
            best = unit
    area.unit_cache[path] = best
    return best


def area_files(root, area):
    suffixes = CPP_SUFFIXES if area.language == 'c++' else ('.py',)
    for source in area.sources:
        for folder, subfolders, files in os.walk(os.path.join(root, source)):
            subfolders[:] = sorted(d for d in subfolders if d != '__pycache__')
            for name in sorted(files):
                if name.endswith(suffixes):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def existing(root, candidates):
    for candidate in candidates:
        candidate = os.path.normpath(candidate).replace(os.sep, '/')
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def cpp_references(root, area, path, text):
    """(line, text, included file) for each include of the file that names a file of the tree."""
    folder = os.path.dirname(path)
    for number, line in enumerate(text.splitlines(), 1):
        match = CPP_INCLUDE.match(line)
        if not match:
            continue
        bracket, name = match.groups()
        # A quoted include is looked up beside its file first; both kinds then along the paths.
        candidates = [os.path.join(folder, name)] if bracket == '"' else []
        candidates += [os.path.join(base, name) for base in area.search]
        target = existing(root, candidates)
        if target:
            yield number, line.strip(), target


def python_module(root, base, dotted):
    stem = os.path.join(base, *dotted.split('.')) if dotted else base
    return existing(root, [stem + '.py', os.path.join(stem, '__init__.py')])


def python_references(root, area, path, text):
    """(line, text, imported file) for each import of the module that names a module of the tree,
    wherever it stands (an import inside a function counts as much as one at the top)."""
    lines = text.splitlines()
    for node in ast.walk(ast.parse(text, filename=path)):
        if isinstance(node, ast.Import):
            bases = area.search
            wanted = [(alias.name, None) for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            if node.level:
                base = os.path.dirname(path)
                for _ in range(node.level - 1):
                    base = os.path.dirname(base)
                bases = [base]
            else:
                bases = area.search
            wanted = [(node.module or '', alias.name) for alias in node.names]
        else:
            continue
        for module, name in wanted:
            for base in bases:
                # "from package import name" imports the module package/name.py when there is one.
                target = None
                if name is not None:
                    target = python_module(root, base, f'{module}.{name}' if module else name)
                target = target or python_module(root, base, module)
                if target:
                    yield node.lineno, lines[node.lineno - 1].strip(), target
                    break


def describe(area, unit):
    return f'{unit} (layer {area.layer_of[unit]})'


def check_area(root, area, table_path, problems, updates, graph):
    references = cpp_references if area.language == 'c++' else python_references
    edges = defaultdict(list)  # (from unit, to unit) -> [(file, line, text)] of upward references
    facts = {}                 # c++: path -> what the file declares and defines
    includes = {}              # c++: path -> the files it includes
    for unit in area.rank:
        if not os.path.exists(os.path.join(root, unit)):
            problems.append(f'{table_path}: {unit} is in the table but not in the tree: remove it')
    for path in area_files(root, area):
        source_unit = unit_of(area, path)
        if source_unit is None:
            problems.append(f'{path}: its folder is in no layer of {table_path}: add it where it belongs')
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        if area.language == 'c++':
            facts[path] = cpp_definitions.read(text, path.endswith(HEADER_SUFFIXES))
            includes[path] = set()
        for number, line, target in references(root, area, path, text):
            if path in includes:
                includes[path].add(target)
            target_unit = unit_of(area, target)
            if target_unit is None or target_unit == source_unit:
                continue
            graph[source_unit].add(target_unit)
            if area.rank[target_unit] < area.rank[source_unit]:
                continue
            edges[(source_unit, target_unit)].append((path, number, line))
    if area.language == 'c++':
        check_definitions(root, area, facts, includes, problems)
    for edge, places in sorted(edges.items()):
        allowed = area.pending.get(edge, 0)
        if len(places) <= allowed:
            continue
        source_unit, target_unit = edge
        if allowed:
            head = (f'{source_unit} -> {target_unit} has {len(places)} upward includes, '
                    f'the pending list allows {allowed}; the new ones are among these:')
        else:
            sibling = area.rank[target_unit] == area.rank[source_unit]
            head = (f'{describe(area, source_unit)} must not reach '
                    f'{"its sibling" if sibling else "up to"} {describe(area, target_unit)}:')
        listed = ''.join(f'\n  {path}:{number}: {text}' for path, number, text in sorted(places))
        problems.append(head + listed)
    for edge, allowed in sorted(area.pending.items()):
        count = len(edges.get(edge, []))
        line = area.pending_line[edge]
        if count == 0:
            problems.append(f'{table_path}:{line}: {edge[0]} -> {edge[1]} no longer reaches up: '
                            'delete this pending line')
            updates[line] = None
        elif count < allowed:
            problems.append(f'{table_path}:{line}: {edge[0]} -> {edge[1]} is down to {count} includes: '
                            f'write "pending {edge[0]} -> {edge[1]} {count}"')
            updates[line] = f'pending {edge[0]} -> {edge[1]} {count}\n'


def read_seams(root, area, headers, problems):
    """The seams the page lists: (header, defining unit) -> the page's line. A bad line is a problem."""
    seams = {}
    if area.seams is None:
        return seams
    try:
        with open(os.path.join(root, area.seams), encoding='utf-8') as page:
            lines = page.read().splitlines()
    except OSError as error:
        problems.append(f'{area.seams}: {error.strerror}: the table names it as the page of seams')
        return seams
    for number, line in enumerate(lines, 1):
        if not SEAM_START.match(line):
            continue
        where = f'{area.seams}:{number}'
        match = SEAM.match(line)
        if not match:
            problems.append(f'{where}: write a seam as "- `HEADER` defined in `FOLDER`, `FOLDER`: why" '
                            'on its first line')
            continue
        header, wrong = by_suffix(match['header'], headers)
        if wrong:
            problems.append(f'{where}: `{match["header"]}` {wrong}')
            continue
        for folder in re.findall(r'`([^`]+)`', match['folders']):
            unit, wrong = by_suffix(folder, area.rank)
            if wrong:
                problems.append(f'{where}: `{folder}` {wrong}')
            elif (header, unit) in seams:
                problems.append(f'{where}: {header} defined in {unit} is listed twice')
            else:
                seams[(header, unit)] = number
    return seams


def by_suffix(name, paths):
    """(the one path that is name or ends with /name, None), or (None, what is wrong with name)."""
    found = [path for path in paths if path == name or path.endswith('/' + name)]
    if len(found) == 1:
        return found[0], None
    if not found:
        return None, 'names no header or folder of the table'
    return None, 'names more than one: write more of its path (' + ', '.join(sorted(found)) + ')'


def shortest(path, paths):
    """The shortest end of path (whole folders) that no other of paths ends with: how a seam names it."""
    parts = path.split('/')
    for start in range(len(parts) - 1, 0, -1):
        name = '/'.join(parts[start:])
        if by_suffix(name, paths)[0] == path:
            return name
    return path


def check_definitions(root, area, facts, includes, problems):
    """A header's functions and members are defined in its own folder, or the seam is listed."""
    headers = {path for path in facts if path.endswith(HEADER_SUFFIXES)}
    seams = read_seams(root, area, headers, problems)
    index = cpp_definitions.Index(facts, includes, headers)
    away = defaultdict(list)  # (header, defining unit) -> [(file, line, name)]
    for path, line, name, owners in index.definitions():
        unit = unit_of(area, path)
        owner_units = {unit_of(area, header) for header in owners}
        if unit in owner_units or len(owners) != 1:
            continue  # its own folder's, or two headers could own it: left out rather than guessed
        header = next(iter(owners))
        if any(header.startswith(folder + '/') for folder in area.public):
            continue
        away[(header, unit)].append((path, line, name))
    for (header, unit), places in sorted(away.items()):
        if (header, unit) in seams:
            continue
        head_unit = unit_of(area, header)
        listed = ''.join(f'\n  {path}:{line}: {name}' for path, line, name in places)
        problems.append(f'{header} of {describe(area, head_unit)} has functions or members defined in '
                        f'{describe(area, unit)}: move each definition beside its header, or list the seam in '
                        f'{area.seams or "the page of seams"} ("- `{shortest(header, headers)}` defined in '
                        f'`{shortest(unit, area.rank)}`: ...") with the '
                        f'reason the header\'s folder must call up:{listed}')
    for (header, unit), number in sorted(seams.items(), key=lambda item: item[1]):
        if (header, unit) not in away:
            problems.append(f'{area.seams}:{number}: nothing of {header} is defined in {unit} any more: '
                            'take this folder (or the seam) off the list')


def loops(graph):
    """The strongly connected groups of more than one unit (Tarjan's algorithm, without recursion)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, successors = work[-1]
            successor = next(successors, None)
            if successor is not None:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                elif successor in on_stack:
                    low[unit] = min(low[unit], index[successor])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def write_updates(table_path, updates):
    with open(table_path, encoding='utf-8') as table:
        lines = table.readlines()
    for number, replacement in updates.items():
        lines[number - 1] = replacement
    with open(table_path, 'w', encoding='utf-8') as table:
        table.writelines(line for line in lines if line is not None)


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--root', default=os.path.dirname(here), help='the repository (default: this one)')
    parser.add_argument('--table', help='the layer table (default: scripts/layers.txt of the root)')
    parser.add_argument('--update', action='store_true',
                        help='lower the counts of pending edges and delete those gone')
    parser.add_argument('--loops', action='store_true', help='print the folders that lie on loops')
    options = parser.parse_args(arguments)
    root = os.path.abspath(options.root)
    table_path = options.table or os.path.join(root, 'scripts', 'layers.txt')
    shown_table = os.path.relpath(table_path, root) if table_path.startswith(root + os.sep) else table_path
    try:
        areas = read_table(table_path)
    except (OSError, TableError) as error:
        print(f'layer check: {error}')
        return 2
    problems = []
    updates = {}
    for area in areas:
        graph = defaultdict(set)
        check_area(root, area, shown_table, problems, updates, graph)
        if options.loops:
            groups = loops(graph)
            print(f'{area.name}: {sum(map(len, groups))} of {len(area.rank)} entries lie on '
                  f'{len(groups)} loop(s)' + ''.join(f'\n  {" ".join(group)}' for group in groups))
    if options.loops:
        return 0
    if options.update and updates:
        write_updates(table_path, updates)
        print(f'layer check: wrote {len(updates)} pending line(s) of {shown_table}; run it again')
        return 0
    for problem in problems:
        print(problem)
    if problems:
        print(f'layer check: {len(problems)} problem(s); the layers are explained in '
              'SDK/source/SoundEngine/LAYERS.md')
        return 1
    pending = sum(len(area.pending) for area in areas)
    print(f'layer check: every include runs down the table ({pending} pending upward edges)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
