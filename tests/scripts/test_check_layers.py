"""The layer check (scripts/check_layers.py) on small trees planted in a temporary folder: it passes
on a clean tree and fails, naming the file and the line, on an include or import against the table."""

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


if __name__ == '__main__':
    unittest.main()
