"""What a C++ file declares and defines at namespace scope, read from its text without a C++ parser;
the layer check (scripts/check_layers.py) uses it to hold a header's functions and members to the
header's own folder.

The reader strips comments, string and character literals and preprocessor lines, cuts the rest
into names and the punctuation it needs, and walks it with a stack of scopes: namespaces, classes,
and braces skipped whole (function bodies, initialisers, enumerators). A statement is the run of
tokens since the last `;`, `{` or `}` of its scope. At namespace scope:
- `class|struct|union [macros] Name [final] [: bases] {` defines the class Name, qualified by the
  enclosing namespaces and classes (`struct A::B {` defines B of A, and counts as a definition of
  a member of A);
- a statement whose first `(`, ahead of any `=`, follows a plain name declares (with `;`) or defines
  (with `{`) the free function of that name in the enclosing namespace, with the number of its
  parameters; one marked `static`, or inside an unnamed namespace, stays in its file;
- one whose `(` follows a qualified name (`Q::member(`, `Q<T>::member(`, `::Q::member(`) and opens
  a body defines the member of Q, Q being a class or a namespace;
- one without a `(` whose declarator is qualified (`Type Q::name = ...;`, `{...}` or plain `;`)
  defines a static data member of Q.
Inside a class only nested classes are read (to know their names); bodies are skipped.
Index then says which header each definition belongs to (see its docstring).
"""
import re

# One pass cuts the text into the tokens the reader looks at and the runs it drops: comments,
# string and character literals (a string leaves one `"`, so that `extern "C" {` still reads as
# such), numbers (matched whole, so that a digit separator reads as no character literal) and
# preprocessor lines. Dropped runs still count their line breaks, so that line numbers stay right.
TOKEN = re.compile(r'''
      //[^\n]*|/\*.*?\*/
    | R"[^(\s"\\]{0,16}\(.*?\)[^)\s"\\]{0,16}"
    | "(?:\\.|[^"\\\n])*"
    | '(?:\\.|[^'\\\n])*'
    | \.?\d(?:[eEpP][+-]|[\w.'])*
    | ^[ \t]*\#(?:\\\n|[^\n])*
    | \n | :: | -> | [A-Za-z_]\w* | [{}();,<>=:~\[\]] | [-+*/%^&|!]=?
''', re.VERBOSE | re.DOTALL | re.MULTILINE)
NAME = re.compile(r'[A-Za-z_]\w*$')
DROPPED_START = set('/\'"0123456789.# \tR')
CLASS_KEYS = {'class', 'struct', 'union'}
# Statements that declare no function or member even when they hold a `(`.
NOT_DECLARATIONS = {'typedef', 'using', 'friend', 'static_assert', 'namespace', 'return'}
# Names whose `(` opens no parameter list.
KEYWORDS = {'decltype', 'alignas', 'alignof', 'sizeof', 'noexcept', 'throw', 'requires', '__attribute__',
            '__declspec', 'void', 'bool', 'char', 'short', 'int', 'long', 'float', 'double', 'signed',
            'unsigned', 'auto', 'const', 'volatile', 'static', 'inline', 'constexpr', 'return', 'if',
            'while', 'for', 'switch', 'operator', 'template', 'typename', 'new', 'delete'}


class Found:
    """One declaration or definition at namespace scope."""
    __slots__ = ('kind', 'parts', 'absolute', 'namespace', 'line', 'parameters')

    def __init__(self, kind, parts, absolute, namespace, line, parameters=None):
        self.kind = kind            # 'class', 'declared', 'free', 'member' or 'data'
        self.parts = parts          # the name as written, split at `::`, template arguments dropped
        self.absolute = absolute    # written with a leading `::`
        self.namespace = namespace  # the enclosing namespaces (and classes), outermost first
        self.line = line
        self.parameters = parameters


class FileFacts:
    def __init__(self):
        self.found = []             # [Found]
        self.namespaces = set()     # 'A::B' for each namespace the file opens
        self.usings = []            # the namespaces of the file's `using namespace` lines, as parts


def _is_name(token):
    return NAME.match(token) is not None


def _after_operator(statement, index):
    return any(statement[j][0] == 'operator' for j in range(max(0, index - 2), index))


def _open_of_parameters(statement):
    """The index of the `(` that opens the parameters of the statement's declarator, or None when
    an `=` or a keyword's parentheses come first (a variable, a lambda, an initialiser)."""
    angle = 0
    operator = any(token == 'operator' for token, _ in statement)
    for index, (token, _) in enumerate(statement):
        if operator and token != '(' and _after_operator(statement, index):
            continue
        if token == '<':
            angle += 1
        elif token == '>' and angle:
            angle -= 1
        elif token == '=' and angle == 0:
            return None
        elif token == '(':
            if index == 0:
                return None
            before = statement[index - 1][0]
            if before == 'operator':
                # `operator()(`: the parameters are the second pair.
                if index + 2 < len(statement) and statement[index + 1][0] == ')':
                    return index + 2
                return None
            if before in KEYWORDS or not (_is_name(before) or operator and _after_operator(statement, index)):
                return None
            return index
    return None


def _template_open(statement, close):
    """The index of the `<` that matches the `>` at close, or -1."""
    depth = 0
    for index in range(close, -1, -1):
        token = statement[index][0]
        if token == '>':
            depth += 1
        elif token == '<':
            depth -= 1
            if depth == 0:
                return index
    return -1


def _name_before(statement, end):
    """The qualified name that ends just before statement[end]: (parts, absolute), or None."""
    index = end - 1
    if index < 0:
        return None
    token = statement[index][0]
    operator = next((j for j in range(index, max(-1, index - 4), -1) if statement[j][0] == 'operator'), None)
    if operator is not None:
        last = 'operator' + ''.join(t for t, _ in statement[operator + 1:index + 1])
        index = operator - 1
    elif _is_name(token) and token not in KEYWORDS:
        last = token
        index -= 1
        if index >= 0 and statement[index][0] == '~':
            last = '~' + last
            index -= 1
    else:
        return None
    parts = [last]
    absolute = False
    while index >= 0 and statement[index][0] == '::':
        index -= 1
        if index >= 0 and statement[index][0] == '>':
            index = _template_open(statement, index) - 1
        if index < 0 or not _is_name(statement[index][0]) or statement[index][0] in KEYWORDS:
            absolute = True
            break
        parts.append(statement[index][0])
        index -= 1
    parts.reverse()
    return parts, absolute


def _parameter_count(statement, open_index):
    """(number of parameters, index of the closing `)`) of the list that opens at open_index."""
    depth = 0
    angle = 0
    count = 0
    seen = False
    for index in range(open_index, len(statement)):
        token = statement[index][0]
        if token in ('(', '[', '{'):
            depth += 1
            if depth == 1:
                continue
        elif token in (')', ']', '}'):
            depth -= 1
            if depth == 0:
                return count + (1 if seen else 0), index
        elif depth == 1:
            if token == '<':
                angle += 1
            elif token == '>' and angle:
                angle -= 1
            elif token == ',' and angle == 0:
                count += 1
                seen = False
                continue
            elif token == 'void' and not seen and index + 1 < len(statement) and statement[index + 1][0] == ')':
                continue
        seen = True
    return None, len(statement)


def _class_head(words):
    """The name parts of the class that a statement ending in `{` opens: [] for an unnamed one,
    None when the statement opens no class (`enum` reads as no class)."""
    start = 0
    if words[:1] == ['template']:
        depth = 0
        for start, word in enumerate(words):
            if word == '<':
                depth += 1
            elif word == '>':
                depth -= 1
                if depth == 0:
                    start += 1
                    break
    head = words[start:]
    if head[:1] == ['typedef']:
        head = head[1:]
    if not head or head[0] not in CLASS_KEYS:
        return None
    head = head[1:]
    if ':' in head:
        head = head[:head.index(':')]
    # Drop `alignas(...)`, template arguments of a specialisation and `final`.
    kept = []
    depth = 0
    for word in head:
        if word in ('(', '<'):
            depth += 1
        elif word in (')', '>'):
            depth -= 1
        elif depth == 0 and word != 'final':
            kept.append(word)
        if kept and kept[-1] == 'alignas':
            kept.pop()
    if '=' in kept or not all(_is_name(w) or w == '::' for w in kept):
        return None  # `struct Foo* make() {` and the like: a function, not a class
    if not kept:
        return []
    # Macros may stand before the name; `A::B` qualifies it.
    parts = [kept[-1]]
    index = len(kept) - 2
    while index >= 1 and kept[index] == '::':
        parts.insert(0, kept[index - 1])
        index -= 2
    return parts


class _Scope:
    __slots__ = ('kind', 'name')

    def __init__(self, kind, name=''):
        self.kind = kind   # 'namespace', 'unnamed', 'class' or 'extern'
        self.name = name   # 'A::B' for a class defined as `class A::B {`


def read(text, is_header):
    """The FileFacts of one file."""
    facts = FileFacts()
    stack = []
    statement = []

    def enclosing():
        names = []
        for scope in stack:
            if scope.kind in ('namespace', 'class'):
                names += scope.name.split('::')
        return names

    def at_namespace_scope():
        return all(scope.kind != 'class' for scope in stack)

    def unnamed():
        return any(scope.kind == 'unnamed' for scope in stack)

    def function(ends_with_body):
        """Reads a statement that holds a parameter list; False when it holds none."""
        words = [t for t, _ in statement]
        open_index = _open_of_parameters(statement)
        if open_index is None:
            return False
        named = _name_before(statement, open_index)
        if named is None:
            return True
        parts, absolute = named
        parameters, _ = _parameter_count(statement, open_index)
        if parameters is None:
            return True
        line = statement[open_index - 1][1]
        local = 'static' in words or unnamed()
        if len(parts) == 1 and not absolute:
            if is_header and not local:
                facts.found.append(Found('declared', parts, False, enclosing(), line, parameters))
            if ends_with_body and not local:
                facts.found.append(Found('free', parts, False, enclosing(), line, parameters))
        elif ends_with_body:
            facts.found.append(Found('member', parts, absolute, enclosing(), line, parameters))
        return True

    def static_member(end):
        """A qualified variable: `Type Q::name = ...`, `Type Q::name{...}`, `Type Q::name;`."""
        words = [t for t, _ in statement[:end]]
        if 'extern' in words:
            return
        if '[' in words:
            end = words.index('[')
        named = _name_before(statement, end)
        if named and len(named[0]) > 1:
            facts.found.append(Found('data', named[0], named[1], enclosing(), statement[end - 1][1]))

    def statement_ends(token):
        """The statement of a namespace scope ends with `;`, or with the `{` of a body."""
        if not statement:
            return
        words = [t for t, _ in statement]
        if words[0] in NOT_DECLARATIONS or 'friend' in words or words[:2] == ['extern', 'template']:
            if words[:2] == ['using', 'namespace'] and token == ';':
                facts.usings.append([w for w in words[2:] if w != '::'])
            return
        if function(token == '{'):
            return
        static_member(words.index('=') if '=' in words else len(words))

    def initialiser_list_brace():
        """True when the `{` ahead opens a member's initialiser in a constructor's list
        (`A::A() : m_a{1}, m_b{2} {`) rather than the body."""
        open_index = _open_of_parameters(statement)
        if open_index is None:
            return False
        _, close = _parameter_count(statement, open_index)
        after = [t for t, _ in statement[close + 1:]]
        return ':' in after and (_is_name(after[-1]) or after[-1] == '>')

    line = 1
    skipping = 0  # the depth of the braces being skipped whole (a body, an initialiser)
    for token in TOKEN.findall(text):
        if token == '\n':
            line += 1
            continue
        first = token[0]
        if first in DROPPED_START:
            if first == '"' or first == 'R' and token[1:2] == '"':
                line += token.count('\n')
                token = '"'
            elif first != 'R' and (first != '/' or token[1:2] in ('/', '*')):
                line += token.count('\n')
                continue
        if skipping:
            if token == '{':
                skipping += 1
            elif token == '}':
                skipping -= 1
            continue
        if token == ';':
            if at_namespace_scope():
                statement_ends(';')
            statement = []
        elif token == '{':
            words = [t for t, _ in statement]
            if words[:1] == ['inline']:
                words = words[1:]
            if words[:1] == ['namespace']:
                names = [w for w in words[1:] if w not in ('::', 'inline')]
                # `namespace A::B {` is one scope that its one closing brace ends.
                stack.append(_Scope('namespace', '::'.join(names)) if names else _Scope('unnamed'))
                path = enclosing()
                for end in range(1, len(path) + 1):
                    facts.namespaces.add('::'.join(path[:end]))
                statement = []
            elif words == ['extern', '"']:
                stack.append(_Scope('extern'))
                statement = []
            elif words and (words[0] in CLASS_KEYS or words[0] in ('template', 'typedef')) and \
                    _class_head(words) is not None:
                parts = _class_head(words)
                if parts:
                    facts.found.append(Found('class', parts, False, enclosing(), line))
                    if len(parts) > 1 and at_namespace_scope():
                        facts.found.append(Found('member', parts, False, enclosing(), line))
                stack.append(_Scope('class', '::'.join(parts) if parts else '<unnamed>'))
                statement = []
            else:
                # A body, an initialiser or enumerators: skipped whole.
                skipping = 1
                if '=' in words and _open_of_parameters(statement) is None:
                    continue  # after `= {...}` the statement goes on to its `;`
                if at_namespace_scope():
                    if initialiser_list_brace():
                        statement.append(('}', line))
                        continue
                    statement_ends('{')
                statement = []
        elif token == ':' and len(statement) == 1 and statement[0][0] in ('public', 'protected', 'private'):
            statement = []
        elif token == '}':
            if stack:
                stack.pop()
            statement = []
        else:
            statement.append((token, line))
    return facts


class Index:
    """The declarations of every header of a tree, and what each definition of a file belongs to.

    A qualified definition `Q::name` belongs to the class Q (its header) or, when Q is a namespace,
    to the function `Q::name` that a header declares with as many parameters; Q is looked up as C++
    looks it up: in the enclosing namespaces from the innermost outwards, then in the namespaces of
    the file's `using namespace` lines. A qualifier the file itself defines as a class (a local
    helper, a pimpl) is the file's own. When the qualifier names a class nested in one no header
    defines in full, the outer class it is declared in answers for it. A plain definition `name(...)`
    belongs to a function of its namespace only when a header the file includes (directly or
    through others) declares it with as many parameters. Where two headers could own it, the one the
    file includes directly decides; if that leaves more than one, the definition is left out."""

    def __init__(self, facts, includes, headers):
        self.facts = facts          # path -> FileFacts
        self.includes = includes    # path -> set of the files it includes directly
        self.classes = {}           # 'A::B::Class' -> {header}
        self.functions = {}         # 'A::B::name' -> {(header, parameters)}
        self.namespaces = set()
        self.closure = {}
        for path, file_facts in facts.items():
            self.namespaces |= file_facts.namespaces
            if path not in headers:
                continue
            for found in file_facts.found:
                name = '::'.join(found.namespace + found.parts)
                if found.kind == 'class':
                    self.classes.setdefault(name, set()).add(path)
                elif found.kind == 'declared':
                    self.functions.setdefault(name, set()).add((path, found.parameters))

    def included(self, path):
        """Every file that path includes, directly or through others."""
        if path in self.closure:
            return self.closure[path]
        seen = set()
        work = [path]
        while work:
            for target in self.includes.get(work.pop(), ()):
                if target not in seen:
                    seen.add(target)
                    work.append(target)
        self.closure[path] = seen
        return seen

    def _declared(self, name, parameters):
        return {header for header, count in self.functions.get(name, ()) if count == parameters}

    def _owner(self, path, found, local):
        """(qualified name, candidate headers) of a definition, or None when it is the file's own
        or no header declares it."""
        if found.kind == 'free':
            name = '::'.join(found.namespace + found.parts)
            visible = self.included(path) | {path}
            return name, {header for header in self._declared(name, found.parameters) if header in visible}
        qualifier, member = found.parts[:-1], found.parts[-1]
        scopes = [[]] if found.absolute else \
            [found.namespace[:end] for end in range(len(found.namespace), -1, -1)] + self.facts[path].usings
        for scope in scopes:
            for end in range(len(qualifier), 0, -1):
                # The full qualifier first; a shorter one only for a class nested in a known class.
                owner = '::'.join(scope + qualifier[:end])
                if owner in local:
                    return None
                if owner in self.classes:
                    return '::'.join(scope + qualifier + [member]), self.classes[owner]
                if end == len(qualifier) and owner in self.namespaces:
                    if found.kind != 'member':
                        return None  # a namespace's variable: no member of anything
                    name = owner + '::' + member
                    return name, self._declared(name, found.parameters)
        return None

    def definitions(self):
        """(defining file, line, qualified name, candidate headers) for each definition that a header
        declares; more than one candidate only where the file's direct includes do not decide."""
        for path, file_facts in sorted(self.facts.items()):
            local = {'::'.join(found.namespace + found.parts) for found in file_facts.found
                     if found.kind == 'class'}
            for found in file_facts.found:
                if found.kind not in ('free', 'member', 'data'):
                    continue
                owner = self._owner(path, found, local)
                if not owner or not owner[1] or path in owner[1]:
                    continue
                name, headers = owner
                if len(headers) > 1:
                    headers = (headers & self.includes.get(path, set())) or headers
                yield path, found.line, name, headers
