#!/usr/bin/env python3
"""Fails when two source files of one target define the same namespace-scope name.

The unity build (MIROVA_UNITY) compiles a target's sources several at a time
as one unit, and which files share a unit shifts as files are added. Two files
that each keep a helper of the same name in an anonymous namespace, a static
function, a constant, a type or a macro build one file a unit but clash, or
quietly overload each other, in a unit; a file-scope using-directive carries
its namespace into the files after it. This check reads the targets' sources
from compile_commands.json (of a unity or an ordinary build) and lists, per
target, every name defined at namespace scope in more than one of its .cpp
files and the test fixture headers they include (a fixture's name defined
again in a test is the same clash, and breaks the one-definition rule even
one file a unit), every macro left defined by two files, and GoogleTest
named as plain 'testing::' where a project namespace of that name hides it.

It reads C++ with a small tokenizer, not a compiler: it knows namespaces,
class, struct, union and enum definitions, aliases, variables and function
definitions, and skips the bodies of everything else. Names of four or more
capital letters, or capitals with an underscore, are taken for macros at work
(TEST, TEST_F, ...) and not counted.

usage: unity_check.py <compile_commands.json> <source root>
"""

import collections
import json
import os
import re
import sys

TYPE_KEYS = {"struct", "class", "union", "enum"}
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)")
UNDEF = re.compile(r"^\s*#\s*undef\s+([A-Za-z_]\w*)")
TOKEN = re.compile(r"[A-Za-z_]\w*|::|\d[\w.']*|\S")
MACRO_LIKE = re.compile(r"^[A-Z][A-Z0-9]*_[A-Z0-9_]*$|^[A-Z][A-Z0-9]{3,}$")


def strip(text):
    """Blanks comments, literals and preprocessor lines; returns (code, macros)."""
    out = []
    macros = {}
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            end = i
            while True:
                end = text.find("\n", end)
                if end < 0:
                    end = n
                    break
                if text[end - 1] != "\\":
                    break
                end += 1
            directive = text[i:end]
            m = DEFINE.match(directive)
            if m:
                macros[m.group(1)] = directive
            m = UNDEF.match(directive)
            if m:
                macros.pop(m.group(1), None)
            out.append("\n" * directive.count("\n"))
            i = end
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(" " + "\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append(' "" ' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum() and
                                          re.match(r"[0-9a-fA-F]", text[i + 1:i + 2] or " "))):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(' "" ' + "\n" * text.count("\n", i, j))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out), macros


def skip_block(tokens, i):
    """Index after the brace block opening at tokens[i]."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == "{":
            depth += 1
        elif tokens[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def top_level(statement):
    """The statement's tokens outside (), [] and template <> brackets."""
    depth = 0
    kept = []
    for k, t in enumerate(statement):
        if t in "([":
            if depth == 0:
                kept.append((k, t))
            depth += 1
        elif t in ")]":
            depth -= 1
        elif depth == 0:
            kept.append((k, t))
    return kept


def declared_name(statement, with_body):
    """(kind, name) defined by a namespace-scope statement, or None."""
    if not statement:
        return None
    while statement[:2] == ["template", "<"]:
        depth, k = 0, 1
        for k in range(1, len(statement)):
            depth += {"<": 1, ">": -1}.get(statement[k], 0)
            if depth == 0:
                break
        statement = statement[k + 1:]
    if not statement:
        return None
    first = statement[0]
    if first in ("template", "extern", "friend", "static_assert", "namespace") or \
            "operator" in statement or "{}" in statement:
        return None
    if first == "typedef":
        names = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
        return ("type", names[-1]) if names else None
    if first == "using":
        if len(statement) > 2 and statement[2] == "=":
            return ("type", statement[1])
        # A using-declaration names its entity here; the same one twice is harmless.
        target = "".join(x for x in statement[1:] if x != "typename")
        return ("using " + target.lstrip(":"), statement[-1]) if re.match(r"[A-Za-z_]\w*$", statement[-1]) else None
    # A type definition: the name after the key word, before any base list.
    for k, t in enumerate(statement):
        if t == "(" or t == "=":
            break
        if t in TYPE_KEYS:
            rest = [x for x in statement[k + 1:] if x not in ("class", "struct")]
            if rest and re.match(r"[A-Za-z_]\w*$", rest[0]) and with_body:
                if len(rest) > 1 and rest[1] == "::":
                    return None
                return ("type", rest[0])
            if not with_body:
                break
            return None
    kept = top_level(statement)
    for position, (k, t) in enumerate(kept):
        if t == "=":
            return variable_name(statement[:k])
        if t == "(":
            if k == 0 or not re.match(r"[A-Za-z_]\w*$", statement[k - 1]):
                return None
            name = statement[k - 1]
            if k >= 2 and statement[k - 2] in ("::", "~", "operator"):
                return None
            if MACRO_LIKE.match(name):
                return None
            later = [x for _, x in kept[position + 1:]]
            if not with_body:
                # A declaration, unless literals in the parentheses show an object built there.
                close = next((x for x, _ in kept[position + 1:]), len(statement))
                if any(re.match(r'\d|""', x) for x in statement[k + 1:close]):
                    return ("variable", name)
                return None
            return ("function", name)
    return variable_name(statement)


def later_declarators(statement):
    """Names after the first in 'int a = 1, b = 2;': the commas outside brackets
    (template arguments included) part one declarator from the next."""
    names, depth, after_comma = [], 0, False
    for t in statement:
        if t in "([{<":
            depth += 1
        elif t in ")]}>":
            depth -= 1
        elif t == "," and depth == 0:
            after_comma = True
        elif after_comma and re.match(r"[A-Za-z_]\w*$", t):
            names.append(t)
            after_comma = False
    return names


def variable_name(tokens):
    names = [t for _, t in top_level(tokens) if re.match(r"[A-Za-z_]\w*$", t)]
    if len(names) < 2 or MACRO_LIKE.match(names[-1]):
        return None
    if any(t == "::" for t in tokens[-2:-1]):
        return None
    return ("variable", names[-1])


# GoogleTest's own names; several project namespaces are called testing too.
BARE_TESTING = re.compile(r"(?<![:\w])testing\s*::\s*(Message|Test|TestWithParam|WithParamInterface|Values|"
                          r"ValuesIn|Combine|TestParamInfo|AssertionResult|AssertionSuccess|"
                          r"AssertionFailure|UnitTest|TestInfo|Environment|HasSubstr|ElementsAre)\b")


def scan(path):
    """Names defined at namespace scope, [(namespace, kind, name, line)], the macros left
    defined, and the lines that name GoogleTest's namespace as plain 'testing'."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code, macros = strip(f.read())
    bare = []
    if re.search(r"\bnamespace\s+(mirova|vellomar)\b", code):
        bare = [code.count("\n", 0, m.start()) + 1 for m in BARE_TESTING.finditer(code)]
    tokens, lines = [], []
    for number, text in enumerate(code.split("\n"), 1):
        for m in TOKEN.finditer(text):
            tokens.append(m.group(0))
            lines.append(number)
    found = []
    scopes = []  # named namespaces; an anonymous one adds nothing, as in a unit
    opened = []  # per '{' at namespace scope: whether it opened a namespace
    statement, start = [], 0
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == ";":
            if statement[:2] == ["using", "namespace"]:
                found.append(("::".join(scopes), "directive", "".join(statement[2:]).lstrip(":"), lines[start]))
            else:
                name = declared_name(statement, False)
                if name:
                    found.append(("::".join(scopes), *name, lines[start]))
                if name and name[0] == "variable":
                    for later in later_declarators(statement):
                        found.append(("::".join(scopes), "variable", later, lines[start]))
            statement = []
            i += 1
            continue
        if t == "}":
            if opened:
                if opened.pop():
                    scopes.pop()
            statement = []
            i += 1
            continue
        if t == "{":
            if statement[:1] == ["namespace"] or statement[:2] == ["inline", "namespace"] or \
                    statement[:1] == ["extern"] and len(statement) == 2:
                words = [x for x in statement if x not in ("namespace", "inline", "extern", '""')]
                named = [x for x in words if x != "::"]
                scopes.extend(named)
                opened.append(bool(named))
                if not named:
                    opened[-1] = False
                # "namespace a::b {" closes with one brace: remember how many names it added.
                if len(named) > 1:
                    opened[-1] = False
                    scopes[len(scopes) - len(named):] = ["::".join(named)]
                    opened[-1] = True
                statement = []
                i += 1
                continue
            name = declared_name(statement, True)
            if name:
                found.append(("::".join(scopes), *name, lines[start]))
            end = skip_block(tokens, i)
            # A using-directive in a function shows its names there beside the
            # enclosing namespace's own, which in a unit hold the other files' too.
            for k in range(i, end - 2):
                if tokens[k] == "using" and tokens[k + 1] == "namespace":
                    close = tokens.index(";", k) if ";" in tokens[k:end] else k + 2
                    found.append(("::".join(scopes), "directive", "".join(tokens[k + 2:close]).lstrip(":"),
                                  lines[k]))
            i = end
            # A function body ends the statement; a type or an initializer goes on to ';'.
            if name and name[0] == "function" or (statement and statement[-1] == ")") or \
                    (statement and statement[-1] in ("const", "noexcept", "override")):
                statement = []
            else:
                statement.append("{}")
            continue
        if statement and MACRO_LIKE.match(statement[0]) and statement[-1] == ")" and \
                statement.count("(") == statement.count(")") and re.match(r"[A-Za-z_]", t):
            # A macro at namespace scope without a semicolon after it.
            statement = []
        if not statement:
            start = i
        statement.append(t)
        i += 1
    return found, macros, bare


def targets_of(database):
    """{target: [source files]} from compile_commands.json."""
    with open(database, encoding="utf-8") as f:
        entries = json.load(f)
    targets = collections.defaultdict(set)
    for entry in entries:
        output = entry.get("output") or " ".join(re.findall(r"-o\s+(\S+)", entry.get("command", "")))
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        if not m:
            continue
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if re.search(r"/Unity/unity_\d+_cxx\.cxx$", source):
            with open(source, encoding="utf-8") as unity:
                for line in unity:
                    inc = re.match(r'\s*#include\s+"([^"]+)"', line)
                    if inc:
                        targets[m.group(1)].add(inc.group(1))
        elif source.endswith(".cpp"):
            targets[m.group(1)].add(source)
    return targets


def test_headers(sources, root):
    """The headers of tests/ folders that the sources include: their fixtures live in
    the same namespaces as the tests' own helpers."""
    headers = set()
    for source in sources:
        with open(source, encoding="utf-8", errors="replace") as f:
            for line in f:
                inc = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not inc or "tests/" not in inc.group(1) and "/tests/" not in source:
                    continue
                for base in (os.path.dirname(source), root):
                    path = os.path.normpath(os.path.join(base, inc.group(1)))
                    if os.path.isfile(path) and "/tests/" in path:
                        headers.add(path)
                        break
    return headers


def main():
    database, root = sys.argv[1], os.path.realpath(sys.argv[2])
    problems = []
    for target, sources in sorted(targets_of(database).items()):
        if len(sources) < 2:
            continue
        defined = collections.defaultdict(list)
        macro_files = collections.defaultdict(list)
        directives = set()
        for source in sorted(sources | test_headers(sources, root)):
            relative = os.path.relpath(os.path.realpath(source), root)
            found, macros, bare = scan(source)
            for line in bare:
                problems.append(f"{target}: {relative}:{line}: GoogleTest named as 'testing::' inside "
                                f"a project namespace finds its own testing:: (mirova::testing, vellomar::graphics::testing) once a unit holds its support header;"
                                f" write '::testing::'")
            for namespace, kind, name, line in found:
                if kind == "directive":
                    directives.add((namespace, name))
                else:
                    defined[(namespace, name)].append(f"{relative}:{line} ({kind})")
            for name in macros:
                macro_files[name].append(relative)
        # A using-directive at namespace scope shows its namespace's names in that
        # scope to every file after it in a unit.
        for scope, used in sorted(directives):
            nested = f"{scope}::{used}" if scope else used
            source_namespace = nested if any(ns == nested for ns, _ in defined) else used
            if source_namespace == scope:
                continue
            for (namespace, name), places in list(defined.items()):
                if namespace == source_namespace:
                    shown = [f"{p.split(' (')[0]} (using namespace {used})" for p in places]
                    defined[(scope, name)] = sorted(set(defined.get((scope, name), [])) | set(shown))
        for (namespace, name), places in sorted(defined.items()):
            files = {p.split(":")[0] for p in places}
            kinds = {p.split("(", 1)[1] for p in places}
            # Using-declarations alone may name one entity by several paths.
            if len(files) > 1 and not all(kind.startswith("using ") for kind in kinds):
                where = f"{namespace}::{name}" if namespace else name
                problems.append(f"{target}: '{where}' is defined in " + ", ".join(places))
        for name, files in sorted(macro_files.items()):
            if len(files) > 1:
                problems.append(f"{target}: macro '{name}' is left defined in " + ", ".join(files))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} name(s) would meet in a unity build: give file-local helpers names "
              f"of their own, or #undef a macro at the end of its file.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
