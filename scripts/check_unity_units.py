#!/usr/bin/env python3
"""Proves that the source files joined into one translation unit cannot meet.

Usage: check_unity_units.py --plan PER_UNIT OUT.cmake FILE.cpp...  (groups the files)
       check_unity_units.py [--stamp FILE] UNIT.cxx...  (checks the unit files CMake writes)
       check_unity_units.py --list FILE.cpp...          (what a file keeps to itself)

Files joined into one unit share their anonymous namespaces, file statics, using-directives
and macros: a file could then call another file's internal function of the same name (an
overload picked differently) or read another file's #define, and still compile. For every
file this lists what it keeps to itself:
  - names of internal linkage: static functions and variables, whatever an anonymous
    namespace declares (functions, types, constants, enumerators, aliases), const and
    constexpr variables at namespace scope;
  - every macro it defines;
  - using-directives and using-declarations at namespace scope;
and fails when two files of one unit share such a name, when a macro a file leaves defined
is an identifier a later file of its unit reads, or when a file with a using at namespace
scope is followed by another file of its unit. Each file is compared as it is written, so
the check costs a fraction of a second for the whole core.
"""
import os
import re
import sys

KEYWORDS = set("""
alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class
concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false final
float for friend goto if inline int long mutable namespace new noexcept not nullptr operator
or override private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true
try typedef typeid typename union unsigned using virtual void volatile wchar_t while
""".split())

TOKEN = re.compile(r"""
    (?P<id>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<num>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<op>::|->|<<=|>>=|<=>|&&|\|\||[-+*/%&|^!=<>]=|\+\+|--|<<|>>|\.\.\.|[{}()\[\];,<>=:?.~!%^&*|+\-/#])
""", re.VERBOSE)


LITERALS = re.compile(r"""
    //(?:[^\n\\]|\\.)*                       # a line comment, continued by a backslash
  | /\*.*?\*/                                 # a block comment
  | (?<![A-Za-z0-9_])R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"   # a raw string
  | "(?:[^"\\\n]|\\.)*"                         # a string
  | (?<![A-Za-z0-9_])'(?:[^'\\\n]|\\.)*'            # a character (not a digit separator)
""", re.VERBOSE | re.DOTALL)


def strip_comments_and_literals(text):
    """Blanks comments, string and character literals, keeping the line breaks."""
    def blank(m):
        s = m.group(0)
        keep = '""' if s[0] in "R\"" else ("''" if s[0] == "'" else " ")
        return keep + "\n" * s.count("\n")
    return LITERALS.sub(blank, text)


class FileNames:
    def __init__(self):
        self.internal = set()     # names of internal linkage
        self.macros = set()       # every macro defined
        self.leaking_macros = set()  # macros still defined at the end
        self.usings = []          # usings at namespace scope
        self.identifiers = set()  # every identifier the code reads


def split_preprocessor(text, names):
    """Collects the macros and returns the code without its directive lines."""
    code_lines = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if re.match(r"\s*#", line):
            full = line
            while full.endswith("\\") and i + 1 < len(lines):
                i += 1
                full = full[:-1] + " " + lines[i]
                code_lines.append("")
            m = re.match(r"\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)(.*)", full)
            if m:
                names.macros.add(m.group(1))
                names.leaking_macros.add(m.group(1))
                names.identifiers.update(t for t in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", m.group(2)))
            m = re.match(r"\s*#\s*undef\s+([A-Za-z_][A-Za-z0-9_]*)", full)
            if m:
                names.leaking_macros.discard(m.group(1))
            m = re.match(r"\s*#\s*(?:if|elif|ifdef|ifndef)\b(.*)", full)
            if m:
                names.identifiers.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", m.group(1)))
            code_lines.append("")
        else:
            code_lines.append(line)
        i += 1
    return "\n".join(code_lines)


def tokenize(code):
    tokens = []
    for m in TOKEN.finditer(code):
        kind = m.lastgroup
        tokens.append((kind, m.group(kind)))
    return tokens


def skip_balanced(tokens, i, open_, close):
    """From tokens[i] == open_, returns the index after its match."""
    depth = 0
    while i < len(tokens):
        t = tokens[i][1]
        if t == open_:
            depth += 1
        elif t == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_template_header(tokens, i):
    """From 'template', returns the index after its parameter list."""
    i += 1
    if i < len(tokens) and tokens[i][1] == "<":
        depth = 0
        while i < len(tokens):
            t = tokens[i][1]
            if t in "<":
                depth += 1
            elif t == ">":
                depth -= 1
            elif t == ">>":
                depth -= 2
            elif t == "(":
                i = skip_balanced(tokens, i, "(", ")") - 1
            i += 1
            if depth <= 0:
                break
    return i


def declared_names(decl):
    """The names one namespace-scope declaration (tokens up to its ';' or body) declares."""
    words = [t for _, t in decl]
    if not words:
        return []
    # A class, struct, union or enum with its name.
    if words[0] in ("struct", "class", "union", "enum"):
        k = 1
        if k < len(words) and words[k] in ("class", "struct"):
            k += 1
        while k < len(words) and words[k] in ("alignas",):
            k = skip_balanced(decl, k + 1, "(", ")")
        if k < len(words) and decl[k][0] == "id":
            after = words[k + 1] if k + 1 < len(words) else ";"
            if after in (";", "{", ":", "final") or after == "<":
                return [words[k]]
    if words[0] == "using":
        # using Alias = type;  (a using-declaration is handled by the caller)
        if len(words) > 2 and words[2] == "=":
            return [words[1]]
        return []
    if words[0] == "namespace":
        return [words[1]] if len(words) > 1 else []
    if words[0] == "typedef":
        ids = [t for kind, t in decl if kind == "id" and t not in KEYWORDS]
        return ids[-1:]
    names = []
    # Declarators separated by commas at depth zero.
    depth = 0
    angle = 0
    current = []
    declarators = []
    for kind, t in decl:
        if t in ("(", "[", "{"):
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
        elif t == "<" and depth == 0:
            angle += 1
        elif t == ">" and depth == 0 and angle:
            angle -= 1
        elif t == ">>" and depth == 0 and angle:
            angle = max(0, angle - 2)
        if t == "," and depth == 0 and angle == 0:
            declarators.append(current)
            current = []
        else:
            current.append((kind, t))
    declarators.append(current)
    for d in declarators:
        # The name is the identifier before the first '(' '[' '=' '{' at depth zero.
        name = None
        depth = 0
        angle = 0
        for j, (kind, t) in enumerate(d):
            if t == "operator" and depth == 0:
                op = "".join(x for _, x in d[j + 1:j + 3] if x != "(") or "()"
                name = "operator" + op
                break
            if depth == 0 and angle == 0 and t in ("(", "[", "=", "{", ":"):
                break
            if t == "<" and depth == 0:
                angle += 1
            elif t == ">" and angle:
                angle -= 1
            elif t == ">>" and angle:
                angle = max(0, angle - 2)
            elif t in ("(", "["):
                depth += 1
            elif t in (")", "]"):
                depth -= 1
            elif kind == "id" and t not in KEYWORDS and depth == 0 and angle == 0:
                prev = d[j - 1][1] if j else ""
                if prev != "::":
                    name = t
                else:
                    name = None  # a qualified name: defined elsewhere, not here
        if name:
            names.append(name)
    return names


def scan(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    names = FileNames()
    code = split_preprocessor(strip_comments_and_literals(text), names)
    tokens = tokenize(code)
    for i, (kind, t) in enumerate(tokens):
        if kind == "id":
            prev = tokens[i - 1][1] if i else ""
            if prev not in (".", "->"):
                names.identifiers.add(t)
    # A walk of the namespace scopes: each entry says whether it is anonymous.
    scopes = []
    scopes_pushed = []  # how many scopes each '{' of a namespace opened
    i = 0
    n = len(tokens)
    decl = []
    decl_internal = False

    def in_anonymous():
        return any(scopes)

    while i < n:
        kind, t = tokens[i]
        if not decl and t == "namespace":
            j = i + 1
            qualified = []
            while j < n and (tokens[j][0] == "id" or tokens[j][1] in ("::", "inline")):
                qualified.append(tokens[j][1])
                j += 1
            if j < n and tokens[j][1] == "{":
                parts = [q for q in qualified if q not in ("::", "inline")]
                scopes.append(not parts)
                for _ in parts[1:]:
                    scopes.append(False)
                scopes_pushed.append(max(1, len(parts)))
                i = j + 1
                continue
            # A namespace alias.
            k = j
            while k < n and tokens[k][1] != ";":
                k += 1
            if in_anonymous() and qualified:
                names.internal.add(qualified[0])
            i = k + 1
            continue
        if not decl and t == "}":
            if scopes_pushed:
                for _ in range(scopes_pushed.pop()):
                    scopes.pop()
            i += 1
            continue
        if not decl and t == ";":
            i += 1
            continue
        if not decl and t == "template":
            i = skip_template_header(tokens, i)
            continue
        if not decl and t in ("static_assert",):
            j = skip_balanced(tokens, i + 1, "(", ")")
            i = j + 1
            continue
        if not decl and t == "extern" and i + 1 < n and tokens[i + 1][0] != "id":
            # extern "C" { ... } (its string is blanked to "")
            j = i + 1
            while j < n and tokens[j][1] not in ("{", ";"):
                j += 1
            if j < n and tokens[j][1] == "{":
                scopes.append(False)
                scopes_pushed.append(1)
                i = j + 1
                continue
        if not decl and t == "using":
            j = i
            while j < n and tokens[j][1] != ";":
                j += 1
            words = [x for _, x in tokens[i:j]]
            if len(words) > 1 and words[1] == "namespace":
                names.usings.append("using namespace " + "".join(words[2:]))
                i = j + 1
                continue
            if "=" not in words:
                names.usings.append("using " + "".join(words[1:]))
                i = j + 1
                continue
        # A declaration: up to ';' or a body.
        if t == "(":
            j = skip_balanced(tokens, i, "(", ")")
            decl.extend(tokens[i:j])
            i = j
            continue
        if t == "[":
            j = skip_balanced(tokens, i, "[", "]")
            decl.extend(tokens[i:j])
            i = j
            continue
        if t == "{":
            words = [x for _, x in decl]
            j = skip_balanced(tokens, i, "{", "}")
            is_type = bool(words) and (words[0] in ("struct", "class", "union", "enum")
                                       or (words[0] in ("static", "constexpr", "const", "inline")
                                           and any(w in ("struct", "class", "union", "enum") for w in words[:3])))
            is_init = "=" in words or (words and words[-1] not in (")", "const", "noexcept", "override", "final")
                                       and not is_type and "(" not in words and "->" not in words)
            if is_type or is_init:
                # The type's body or a braced initialiser: the declaration goes on to its ';'.
                if is_type and words[0] == "enum" and (len(words) < 2 or words[1] not in ("class", "struct")):
                    body = tokens[i + 1:j - 1]
                    expect = True
                    depth = 0
                    for bk, bt in body:
                        if bt in ("(", "{", "["):
                            depth += 1
                        elif bt in (")", "}", "]"):
                            depth -= 1
                        elif bt == "," and depth == 0:
                            expect = True
                            continue
                        if expect and bk == "id" and depth == 0:
                            if in_anonymous():
                                names.internal.add(bt)
                            expect = False
                decl.append(("op", "{"))
                decl.append(("op", "}"))
                i = j
                continue
            # A function's body.
            finish_declaration(decl, names, in_anonymous())
            decl = []
            i = j
            continue
        if t == ";":
            finish_declaration(decl, names, in_anonymous())
            decl = []
            i += 1
            continue
        decl.append((kind, t))
        i += 1
    return names


def finish_declaration(decl, names, anonymous):
    if not decl:
        return
    words = [t for _, t in decl]
    # Specifiers come before the declarator; "static" among them gives internal linkage.
    head = []
    for w in words:
        if w in ("(", "=", "{"):
            break
        head.append(w)
    internal = anonymous or "static" in head
    # A const variable at namespace scope has internal linkage unless inline or extern; a
    # pointer is const when the const follows its last '*'.
    before_init = words[:min([words.index(x) for x in ("=", "{") if x in words] or [len(words)])]
    if not internal and "(" not in before_init and "inline" not in head and "extern" not in head:
        stars = [k for k, w in enumerate(head) if w == "*"]
        qualifiers = head[stars[-1] + 1:] if stars else head
        if "constexpr" in head or "const" in qualifiers:
            internal = True
    if not internal:
        return
    for name in declared_names(decl):
        if name not in KEYWORDS:
            names.internal.add(name)


def unit_members(unit_path):
    members = []
    with open(unit_path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*#\s*include\s+"([^"]+\.(?:cpp|cc|cxx))"', line)
            if m:
                members.append(os.path.join(os.path.dirname(unit_path), m.group(1)))
    return members


def conflicts(a, na, b, nb):
    """How files a and b (a first) would meet in one unit."""
    problems = []
    shared = (na.internal | na.macros) & (nb.internal | nb.macros)
    for name in sorted(shared):
        problems.append(f"{a} and {b} both keep '{name}' to themselves")
    # A later file's macro cannot change an earlier one, but the two still meet once the
    # order of the unit changes.
    for x, nx, y, ny in ((a, na, b, nb), (b, nb, a, na)):
        for name in sorted((nx.leaking_macros & ny.identifiers) - shared):
            problems.append(f"{x} leaves the macro '{name}' defined and {y} reads that name")
        for name in sorted((nx.internal & ny.identifiers) - shared - ny.internal):
            problems.append(f"{x} keeps '{name}' to itself and {y} reads that name")
    return problems


def check_unit(unit_path, members, scanned):
    problems = []
    for a_index, a in enumerate(members):
        for b in members[a_index + 1:]:
            problems += conflicts(a, scanned[a], b, scanned[b])
        if scanned[a].usings and a_index + 1 < len(members):
            problems.append(f"{a} has '{scanned[a].usings[0]}' at namespace scope, which every "
                            f"later file of its unit would see")
    return [f"{unit_path}: {p}" for p in problems]


def plan(per_unit, out_path, sources):
    """Groups the sources, folder by folder, into units whose files never meet: each file
    goes to the first unit of its folder that has room and nothing it would meet. A file
    with a using at namespace scope is left alone. Writes CMake code that sets the groups."""
    scanned = {f: scan(f) for f in sources}
    lines = []
    units = {}  # folder -> list of lists of files
    for f in sources:
        n = scanned[f]
        if n.usings:
            lines.append(f'set_source_files_properties("{f}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)')
            continue
        folder = f.rsplit("/", 1)[0]
        chosen = None
        for index, unit in enumerate(units.setdefault(folder, [])):
            if len(unit) < per_unit and not any(conflicts(m, scanned[m], f, n) for m in unit):
                chosen = index
                break
        if chosen is None:
            units[folder].append([])
            chosen = len(units[folder]) - 1
        units[folder][chosen].append(f)
    for folder, folder_units in units.items():
        key = re.sub(r"[^A-Za-z0-9_]", "_", folder.rsplit("/src/", 1)[-1])
        for index, unit in enumerate(folder_units):
            for f in unit:
                lines.append(f'set_source_files_properties("{f}" PROPERTIES UNITY_GROUP {key}_{index})')
    text = "# Written by scripts/check_unity_units.py --plan\n" + "\n".join(lines) + "\n"
    try:
        with open(out_path) as old:
            if old.read() == text:
                return 0
    except OSError:
        pass
    with open(out_path, "w") as out:
        out.write(text)
    return 0


def main(argv):
    stamp = None
    if argv[:1] == ["--list"]:
        for path in argv[1:]:
            n = scan(path)
            print(path)
            print("  internal:", " ".join(sorted(n.internal)))
            print("  macros:", " ".join(sorted(n.macros)))
            print("  usings:", "; ".join(n.usings))
        return 0
    if argv[:1] == ["--plan"]:
        return plan(int(argv[1]), argv[2], argv[3:])
    if argv[:1] == ["--stamp"]:
        stamp = argv[1]
        argv = argv[2:]
    scanned = {}
    problems = []
    for unit in argv:
        members = unit_members(unit)
        for m in members:
            if m not in scanned:
                scanned[m] = scan(m)
        problems += check_unit(unit, members, scanned)
    if problems:
        print("Files joined into one unit would meet; run cmake again, which groups them "
              "anew:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    if stamp:
        with open(stamp, "w") as f:
            f.write("".join(u + "\n" for u in argv))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
