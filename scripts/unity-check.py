#!/usr/bin/env python3
"""Finds names that two units of one unity batch both define.

A unity batch compiles several units as one: a function one unit defines
outside any class (in an anonymous namespace, as a static function or in a
named namespace) is then visible to every later unit of the batch, where it
can take part in overload resolution and silently take over a call meant for
a function of the same name there. Such clashes are not always compile
errors, so this check lists every name that two units of a batch define in
the same namespace: free functions, and the types, variables and constants
of namespace scope.

    scripts/unity-check.py <build folder>

Reads the batches the build generated (<build>/unity/<target>/unity_*.cpp),
prints each clash and exits 1 when there is one.
"""
import collections
import glob
import os
import re
import sys

# Names several units may define on purpose: GoogleTest's printer hook,
# found by argument-dependent lookup for each type of its own.
ALLOWED = {"PrintTo"}

KEYWORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "alignof", "decltype",
            "static_assert", "defined", "TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P",
            "GTEST_SKIP", "operator", "noexcept", "requires", "alignas", "assert"}


def strip(text):
    """The text without comments, string and character literals and
    preprocessor lines, with its line structure kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '/' and text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif c == '/' and text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                end = text.find(')' + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""' + '\n' * text.count('\n', i, end))
                i = end
            else:
                out.append(c)
                i += 1
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        elif c == '#' and (i == 0 or text[i - 1] == '\n' or text[:i].rstrip(' \t').endswith('\n')):
            # a preprocessor line, with its continuations
            j = i
            while True:
                k = text.find('\n', j)
                if k < 0:
                    j = n
                    break
                if text[k - 1] == '\\':
                    j = k + 1
                    continue
                j = k
                break
            out.append('\n' * text.count('\n', i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def definitions(text):
    """(namespace, name, line) of everything the text defines at namespace
    scope: functions with a body, types, and variables."""
    text = strip(text)
    found = []
    # Each open brace's kind: ('ns', name) for a namespace, ('other', None)
    # for a class, function, initializer or block.
    stack = []
    statement = []  # tokens since the last ';', '{' or '}' at this level
    line = 1
    tokens = re.finditer(r'[A-Za-z_]\w*|::|\S', text)
    last_end = 0
    for tok in tokens:
        line += text.count('\n', last_end, tok.start())
        last_end = tok.start()
        t = tok.group(0)
        at_namespace_scope = all(kind == 'ns' for kind, _ in stack)
        if t == '{':
            kind = ('other', None)
            if at_namespace_scope:
                words = [w for w, _ in statement]
                if 'namespace' in words and '(' not in words:
                    after = words[words.index('namespace') + 1:]
                    kind = ('ns', ''.join(after) if after else '(anonymous)')
                elif words[:1] == ['extern'] and len(words) <= 2:
                    kind = ('ns', '')  # extern "C" { ... }
                else:
                    record(found, stack, statement, True)
            stack.append(kind)
            statement = []
        elif t == '}':
            if stack:
                stack.pop()
            statement = []
        elif t == ';':
            if at_namespace_scope:
                record(found, stack, statement, False)
            statement = []
        else:
            statement.append((t, line))
    return found


def record(found, stack, statement, has_body):
    words = [w for w, _ in statement]
    if words[:1] == ['namespace']:
        return  # a namespace alias: redeclaring one is allowed
    if not words or words[0] in ('using', 'typedef', 'friend', 'template') and 'class' not in words and 'struct' not in words:
        if not words or words[0] != 'template':
            return
    namespace = '::'.join(name for _, name in stack if name)
    # types: class/struct/enum Name { ... }
    for keyword in ('class', 'struct', 'union', 'enum'):
        if keyword in words and has_body:
            i = words.index(keyword) + 1
            if i < len(words) and words[i] == 'class':
                i += 1
            if i < len(words) and re.match(r'[A-Za-z_]\w*$', words[i]) and (i + 1 == len(words) or words[i + 1] != '::'):
                found.append((namespace, words[i], statement[i][1]))
            return
    if 'extern' in words and not has_body:
        return
    # functions: name ( ... ) ... { ;  the name is the last identifier before
    # the first '(' that is not part of a qualified name
    if '(' in words:
        i = words.index('(')
        if '=' in words[:i]:
            # a variable initialised from a call
            eq = words.index('=')
            end = words.index('[') if '[' in words[:eq] else eq
            if not has_body and end >= 2 and re.match(r'[A-Za-z_]\w*$', words[end - 1]) and words[end - 2] != '::':
                found.append((namespace, words[end - 1], statement[end - 1][1]))
            return
        if i == 0:
            return
        name = words[i - 1]
        if name in KEYWORDS or not re.match(r'[A-Za-z_]\w*$', name):
            return
        if i >= 2 and words[i - 2] in ('::', '~', 'operator'):
            return  # a member defined out of its class, or an operator
        if not has_body:
            return  # a declaration, or a variable with a constructor call
        found.append((namespace, name, statement[i - 1][1]))
        return
    # variables and constants: ... name = ... ;  or  ... name ;
    if not has_body:
        end = words.index('=') if '=' in words else len(words)
        if '[' in words[:end]:
            end = words.index('[')
        if end >= 2 and re.match(r'[A-Za-z_]\w*$', words[end - 1]) and words[end - 2] != '::':
            found.append((namespace, words[end - 1], statement[end - 1][1]))


def included_headers(source_root, path, cache):
    """The project headers the file includes, directly or through others."""
    if path in cache:
        return cache[path]
    cache[path] = set()
    result = set()
    try:
        text = open(os.path.join(source_root, path), errors='replace').read()
    except OSError:
        return result
    for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
        for candidate in (os.path.normpath(os.path.join(os.path.dirname(path), name)), name):
            if os.path.isfile(os.path.join(source_root, candidate)):
                result.add(candidate)
                result |= included_headers(source_root, candidate, cache)
                break
    cache[path] = result
    return result


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = sys.argv[1]
    source_root = None
    cache = os.path.join(build, 'CMakeCache.txt')
    with open(cache) as f:
        for l in f:
            if l.startswith('CMAKE_HOME_DIRECTORY:INTERNAL='):
                source_root = l.split('=', 1)[1].strip()
    clashes = 0
    include_cache = {}
    header_definitions = {}

    def defined_in(path):
        if path not in header_definitions:
            with open(os.path.join(source_root, path), errors='replace') as f:
                header_definitions[path] = [(ns, name, line) for ns, name, line in definitions(f.read())
                                            if name not in ALLOWED]
        return header_definitions[path]

    for batch in sorted(glob.glob(os.path.join(build, 'unity', '*', 'unity_*.cpp'))):
        label = os.path.relpath(batch, build)
        units = re.findall(r'#include "([^"]+)"', open(batch).read())
        where = collections.defaultdict(list)
        for unit in units:
            for namespace, name, line in defined_in(unit):
                where[(namespace, name)].append((unit, line))
        # Two units defining one name in one namespace.
        for (namespace, name), places in sorted(where.items()):
            if len({unit for unit, _ in places}) > 1:
                clashes += 1
                qualified = (namespace + '::' if namespace else '') + name
                print(f"{label}: '{qualified}' is defined in " + ', '.join(f'{u}:{l}' for u, l in sorted(places)))
        # A name a unit defines for itself, like one of a header that only
        # other units of the batch include, in the global namespace or in one
        # that a unit of the batch opens with a using-directive: in the
        # batch, those units see both.
        headers = {unit: included_headers(source_root, unit, include_cache) for unit in units}
        opened = {''}
        for unit in units:
            text = strip(open(os.path.join(source_root, unit), errors='replace').read())
            opened |= set(re.findall(r'using\s+namespace\s+([\w:]+)\s*;', text))
        by_name = collections.defaultdict(list)
        for unit in units:
            for header in headers[unit]:
                for namespace, name, line in defined_in(header):
                    if namespace in opened:
                        by_name[name].append((header, line, unit))
        for (namespace, name), places in sorted(where.items()):
            for unit, line in places:
                foreign = sorted({(h, l) for h, l, includer in by_name.get(name, ())
                                  if includer != unit and h not in headers[unit]})
                if foreign:
                    clashes += 1
                    print(f"{label}: '{name}' of {unit}:{line} meets the one of "
                          + ', '.join(f'{h}:{l}' for h, l in foreign) + " that other units of the batch include")
    if clashes:
        print(f"{clashes} names are defined by more than one unit of a unity batch: give each its own name, "
              f"or share one definition through a header", file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
