#!/usr/bin/env python3
"""Fails when code under src/ outside platform/number_field reads a number from the start
of a text by hand: the C library's atof/strtod/atoi/strtol family, sscanf, std::stod and
its kin, std::from_chars, or a loop that adds up digits. Numbers from files, dialogs and
the clipboard go through ParseNumberField / ParseIntegerField, which take a field only
when it holds one number and nothing else.

Places that must stay are listed in number_parsing_allowed.txt beside this script, each
with its reason: "<path> <token> <count> <reason>".

  python3 scripts/check_number_parsing.py [source root]
"""
import os
import re
import sys

CALLS = re.compile(r"\b(?:std::)?(atof|atoi|atol|atoll|strtod|strtof|strtold|strtol|strtoll|strtoul|strtoull|"
                   r"strtoimax|strtoumax|sscanf|vsscanf|stod|stof|stold|stoi|stol|stoll|stoul|stoull|from_chars)\s*\(")
# value = value * 10 + (c - '0'), in any spelling.
DIGITS = re.compile(r"\*\s*10\s*\+\s*\(?\s*[\w\[\]\.\*\->]+\s*-\s*'0'")
EXEMPT = {"src/platform/number_field.cpp", "src/platform/number_field.h"}


def code_only(line):
    # Comments and string literals say nothing about what the code calls.
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    allowed = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "number_parsing_allowed.txt"),
              encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            path, token, count, _reason = line.split(None, 3)
            allowed[(path, token)] = int(count)
    found = {}
    where = {}
    for folder, _dirs, files in os.walk(os.path.join(root, "src")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if rel in EXEMPT:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    code = code_only(line)
                    tokens = [m.group(1) for m in CALLS.finditer(code)]
                    if DIGITS.search(code):
                        tokens.append("digit-loop")
                    for t in tokens:
                        found[(rel, t)] = found.get((rel, t), 0) + 1
                        where.setdefault((rel, t), []).append(number)
    failed = False
    for key, count in sorted(found.items()):
        if count > allowed.get(key, 0):
            failed = True
            print("%s:%s: %s reads a number by hand; use platform/number_field" %
                  (key[0], ",".join(map(str, where[key])), key[1]))
    for key, count in sorted(allowed.items()):
        if found.get(key, 0) < count:
            print("note: %s %s is listed %d times, found %d: shorten the list" % (key[0], key[1], count,
                                                                                 found.get(key, 0)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
