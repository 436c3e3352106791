"""The layer check (scripts/check_layers.py) on small trees planted in a temporary folder: it passes
on a clean tree and fails, naming the file and the line, on an include or import against the table,
and on a function or member defined away from its header's folder without a listed seam."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import check_layers  # noqa: E402

TABLE = """\
area c++
language c++
sources lib
search lib
seams seams.md
public lib/Core/Api
layer low
lib/Core
lib/Left lib/Right
layer high
lib/Top
{pending}
area tools
language python
sources py
search py
layer base
py/pack/__init__.py py/pack/words.py
py/pack/files.py
layer programs
py/writer.py
"""

# The clean tree: every include and import runs down the table.
CLEAN = {
    'lib/Core/Core.h': '#pragma once\n',
    'lib/Left/Left.h': '#pragma once\n#include "Core/Core.h"\n',
    'lib/Right/Right.cpp': '#include "../Core/Core.h"\n#include <vector>\n#include "NotOurs.h"\n',
    'lib/Top/Top.cpp': '#include "Top.h"\n#include "Left/Left.h"\n#include <Right/Right.cpp>\n',
    'lib/Top/Top.h': '#pragma once\n',
    'py/pack/__init__.py': '',
    'py/pack/words.py': 'import os\n',
    'py/pack/files.py': 'from .words import os\n',
    'py/writer.py': 'import sys\nfrom pack import files, words\n',
    # A class and the calls of a namespace, declared low and defined beside their headers.
    'lib/Core/Engine.h': ('#pragma once\nnamespace k {\nclass Engine {\npublic:\n    Engine();\n'
                          '    void Run();\n    struct Part;\n    static int s_count;\nprivate:\n'
                          '    int m_a;\n    int m_b;\n};\n'
                          'template <typename T> struct Box { T Get() const; };\n}\n'),
    'lib/Core/Engine.cpp': ('#include "Engine.h"\nnamespace k {\nEngine::Engine() : m_a{1}, m_b(2) {}\n'
                            'void Engine::Run() { Engine::s_count++; }\nint Engine::s_count = 0;\n}\n'),
    'lib/Core/Hooks.h': '#pragma once\nnamespace k::Hooks {\nvoid Tick(int frames);\n}\n',
    'lib/Core/Api/Calls.h': '#pragma once\nnamespace k {\nvoid Post(int id);\n}\n',
    'seams.md': '# Seams\n\nNone yet; a seam reads "- `HEADER` defined in `FOLDER`: why".\n',
}


class LayerCheckTest(unittest.TestCase):
    def plant(self, files=None, pending=''):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        tree = dict(CLEAN)
        tree.update(files or {})
        tree['layers.txt'] = TABLE.format(pending=pending)
        for path, text in tree.items():
            if text is None:
                continue
            os.makedirs(os.path.dirname(os.path.join(folder.name, path)), exist_ok=True)
            with open(os.path.join(folder.name, path), 'w') as out:
                out.write(text)
        return folder.name

    def check(self, root, *options):
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            code = check_layers.main(['--root', root, '--table', os.path.join(root, 'layers.txt'), *options])
        return code, output.getvalue()

    def test_a_clean_tree_passes(self):
        code, output = self.check(self.plant())
        self.assertEqual(code, 0, output)
        self.assertIn('every include runs down the table', output)

    def test_an_include_or_import_against_the_table_fails_naming_its_file_and_line(self):
        cases = [
            ('up a layer, quoted', 'lib/Core/Core.cpp', '#include <cstdint>\n#include "Top/Top.h"\n',
             'lib/Core/Core.cpp:2: #include "Top/Top.h"'),
            ('up a layer, by its path from the file', 'lib/Left/Left.cpp', '\n\n#include "../Top/Top.h"\n',
             'lib/Left/Left.cpp:3: #include "../Top/Top.h"'),
            ('up a layer, in angle brackets', 'lib/Core/Core.cpp', '#include <Top/Top.h>\n',
             'lib/Core/Core.cpp:1: #include <Top/Top.h>'),
            ('up a line of its own layer', 'lib/Core/Core.cpp', '#include "Left/Left.h"\n',
             'lib/Core/Core.cpp:1: #include "Left/Left.h"'),
            ('to its sibling', 'lib/Left/Left.cpp', '#include "Right/Right.cpp"\n',
             'lib/Left/Left.cpp:1: #include "Right/Right.cpp"'),
            ('a Python import up', 'py/pack/words.py', 'import os\nfrom . import files\n',
             'py/pack/words.py:2: from . import files'),
            ('a Python import inside a function', 'py/pack/words.py',
             'def late():\n    from pack.files import os\n    return os\n',
             'py/pack/words.py:2: from pack.files import os'),
        ]
        for name, path, text, named in cases:
            with self.subTest(name):
                code, output = self.check(self.plant({path: text}))
                self.assertEqual(code, 1, output)
                self.assertIn(named, output)

    def test_a_pending_edge_is_accepted_at_its_count_and_no_more(self):
        planted = {'lib/Core/Core.cpp': '#include "Top/Top.h"\n'}
        code, output = self.check(self.plant(planted, 'pending lib/Core -> lib/Top 1'))
        self.assertEqual(code, 0, output)
        planted['lib/Core/More.cpp'] = '#include "Top/Top.h"\n'
        code, output = self.check(self.plant(planted, 'pending lib/Core -> lib/Top 1'))
        self.assertEqual(code, 1, output)
        self.assertIn('lib/Core/More.cpp:1: #include "Top/Top.h"', output)

    def test_the_pending_list_only_shrinks(self):
        planted = {'lib/Core/Core.cpp': '#include "Top/Top.h"\n'}
        root = self.plant(planted, 'pending lib/Core -> lib/Top 2\npending lib/Left -> lib/Top 1')
        code, output = self.check(root)
        self.assertEqual(code, 1, output)
        self.assertIn('lib/Core -> lib/Top is down to 1 includes: '
                      'write "pending lib/Core -> lib/Top 1"', output)
        self.assertIn('lib/Left -> lib/Top no longer reaches up: delete this pending line', output)
        code, output = self.check(root, '--update')
        self.assertEqual(code, 0, output)
        with open(os.path.join(root, 'layers.txt')) as table:
            written = table.read()
        self.assertIn('pending lib/Core -> lib/Top 1\n', written)
        self.assertNotIn('lib/Left -> lib/Top', written)
        self.assertEqual(self.check(root)[0], 0)

    def test_a_folder_outside_the_table_or_a_folder_gone_fails(self):
        code, output = self.check(self.plant({'lib/Stray/Stray.cpp': '\n'}))
        self.assertEqual(code, 1, output)
        self.assertIn('lib/Stray/Stray.cpp: its folder is in no layer', output)
        code, output = self.check(self.plant({'lib/Top/Top.cpp': None, 'lib/Top/Top.h': None}))
        self.assertEqual(code, 1, output)
        self.assertIn('lib/Top is in the table but not in the tree', output)

    def test_loops_are_counted(self):
        root = self.plant({'py/pack/words.py': 'from . import files\n'}, '')
        code, output = self.check(root, '--loops')
        self.assertEqual(code, 0, output)
        self.assertIn('tools: 2 of 4 entries lie on 1 loop(s)\n  py/pack/files.py py/pack/words.py', output)
        self.assertIn('c++: 0 of 4 entries lie on 0 loop(s)', output)


    # A definition away from its header, in each form the reader knows: (name, file, text, the
    # failure's line naming the file, the line and the function).
    AWAY = [
        ('a member inside its namespace', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\nnamespace k {\nvoid Engine::Run()\n{\n}\n}\n',
         'lib/Top/Runs.cpp:3: k::Engine::Run'),
        ('a member qualified in full', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\n\nvoid ::k::Engine::Run() {}\n', 'lib/Top/Runs.cpp:3: k::Engine::Run'),
        ('a member through using namespace', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\nusing namespace k;\nvoid Engine::Run() {}\n',
         'lib/Top/Runs.cpp:3: k::Engine::Run'),
        ('a constructor with its initialisers', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\nnamespace k {\nEngine::Engine()\n    : m_a{1}, m_b(2)\n{\n}\n}\n',
         'lib/Top/Runs.cpp:3: k::Engine::Engine'),
        ('a member of a class template', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\nnamespace k {\ntemplate <typename T>\nT Box<T>::Get() const { return T{}; }\n}\n',
         'lib/Top/Runs.cpp:4: k::Box::Get'),
        ('a static data member', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\nint k::Engine::s_count = 0;\n', 'lib/Top/Runs.cpp:2: k::Engine::s_count'),
        ('a nested class', 'lib/Top/Runs.cpp',
         '#include "Core/Engine.h"\nnamespace k {\nstruct Engine::Part { int size; };\n}\n',
         'lib/Top/Runs.cpp:3: k::Engine::Part'),
        ('an inline member in a header', 'lib/Top/Runs.h',
         '#pragma once\n#include "Core/Engine.h"\ninline void k::Engine::Run() {}\n',
         'lib/Top/Runs.h:3: k::Engine::Run'),
        ('a free function declared below, in its namespace', 'lib/Top/Ticks.cpp',
         '#include "Core/Hooks.h"\nnamespace k::Hooks {\nvoid Tick(int frames)\n{\n}\n}\n',
         'lib/Top/Ticks.cpp:3: k::Hooks::Tick'),
        ('a free function through a header that includes its own', 'lib/Top/Ticks.cpp',
         '#include "Left/Left.h"\nnamespace k { namespace Hooks {\nvoid Tick(int) {}\n} }\n',
         'lib/Top/Ticks.cpp:3: k::Hooks::Tick'),
        ('a free function by its namespace', 'lib/Top/Ticks.cpp',
         '#include "Core/Hooks.h"\nnamespace k {\nvoid Hooks::Tick(int frames) {}\n}\n',
         'lib/Top/Ticks.cpp:3: k::Hooks::Tick'),
    ]

    def test_a_definition_away_from_its_header_fails_naming_header_file_line_and_function(self):
        left_includes_hooks = {'lib/Left/Left.h': '#pragma once\n#include "Core/Core.h"\n#include "Core/Hooks.h"\n'}
        for name, path, text, named in self.AWAY:
            with self.subTest(name):
                code, output = self.check(self.plant({path: text, **left_includes_hooks}))
                self.assertEqual(code, 1, output)
                self.assertIn(named, output)
                header = 'lib/Core/Hooks.h' if 'Hooks' in named else 'lib/Core/Engine.h'
                self.assertIn(f'{header} of lib/Core (layer low) has functions or members defined in '
                              'lib/Top (layer high): move each definition beside its header, or list the seam',
                              output)

    def test_a_listed_seam_passes_and_a_stale_one_is_reported(self):
        away = {'lib/Top/Runs.cpp': '#include "Core/Engine.h"\nnamespace k {\nvoid Engine::Run() {}\n}\n',
                'lib/Top/Ticks.cpp': '#include "Core/Hooks.h"\nvoid k::Hooks::Tick(int) {}\n'}
        seams = ('# Seams\n\n- `Core/Engine.h` defined in `Top`: the engine asks the top to run,\n'
                 '  on a second line of its reason.\n'
                 '- `lib/Core/Hooks.h` defined in `lib/Top` and `Left`: the ticks.\n')
        code, output = self.check(self.plant({**away, 'seams.md': seams}))
        self.assertEqual(code, 1, output)
        self.assertIn('seams.md:5: nothing of lib/Core/Hooks.h is defined in lib/Left any more: '
                      'take this folder (or the seam) off the list', output)
        self.assertEqual(output.count('\n'), 2, output)  # that problem and the closing line, no other
        code, output = self.check(self.plant({**away, 'seams.md': seams.replace(' and `Left`', '')}))
        self.assertEqual(code, 0, output)

    def test_what_only_looks_like_a_definition_away_passes(self):
        cases = [
            ('the same name in another namespace', 'lib/Top/Ticks.cpp',
             '#include "Core/Hooks.h"\nnamespace other::Hooks {\nvoid Tick(int frames) {}\n}\n'),
            ('a class of the same name nearer in', 'lib/Top/Runs.cpp',
             '#include "Core/Engine.h"\n#include "Top/Top.h"\nnamespace k::top {\nvoid Engine::Run() {}\n}\n'),
            ('a class of the same name that the file defines', 'lib/Top/Runs.cpp',
             'namespace k {\nnamespace {\nclass Engine { void Run(); };\n}\nvoid Engine::Run() {}\n}\n'),
            ('the same name with other parameters', 'lib/Top/Ticks.cpp',
             '#include "Core/Hooks.h"\nnamespace k::Hooks {\nvoid Tick(int frames, int more) {}\n}\n'),
            ('the same name kept in its file', 'lib/Top/Ticks.cpp',
             '#include "Core/Hooks.h"\nnamespace k::Hooks {\nstatic void Tick(int frames) {}\n'
             'namespace {\nvoid Tick(int frames) {}\n}\n}\n'),
            ('the same name where no header declares it', 'lib/Top/Ticks.cpp',
             'namespace k::Hooks {\nvoid Tick(int frames) {}\n}\n'),
            ('calls, comments and strings', 'lib/Top/Runs.cpp',
             '#include "Core/Engine.h"\n// void k::Engine::Run() {}\nconst char* kText = "void k::Engine::Run() {}";\n'
             'void Start(k::Engine& engine) { engine.k::Engine::Run(); k::Hooks::Tick(1); }\n'
             'static int g_count = k::Engine::s_count;\n'),
            ('a public header defined above', 'lib/Top/Posts.cpp',
             '#include "Core/Api/Calls.h"\nnamespace k {\nvoid Post(int id) {}\n}\n'),
        ]
        nearer = {'lib/Top/Top.h': '#pragma once\nnamespace k::top {\nclass Engine { public: void Run(); };\n}\n'}
        for name, path, text in cases:
            with self.subTest(name):
                code, output = self.check(self.plant({path: text, **nearer}))
                self.assertEqual(code, 0, output)

    def test_a_seam_line_that_names_nothing_for_sure_fails(self):
        cases = [
            ('- `Core/Gone.h` defined in `Top`: why.', {},
             '`Core/Gone.h` names no header or folder of the table'),
            ('- `Engine.h` defined in `Top`: why.', {'lib/Top/Engine.h': '#pragma once\n'},
             '`Engine.h` names more than one: write more of its path (lib/Core/Engine.h, lib/Top/Engine.h)'),
            ('- `Core/Engine.h` defined in `lib/Nowhere`: why.', {},
             '`lib/Nowhere` names no header or folder of the table'),
            ('- `Core/Engine.h` defined in Top: why.', {}, 'write a seam as "- `HEADER` defined in `FOLDER`'),
        ]
        for line, files, named in cases:
            with self.subTest(line):
                code, output = self.check(self.plant({'seams.md': line + '\n', **files}))
                self.assertEqual(code, 1, output)
                self.assertIn('seams.md:1: ' + named, output)

if __name__ == '__main__':
    unittest.main()
