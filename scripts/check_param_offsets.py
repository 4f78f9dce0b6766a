#!/usr/bin/env python3
"""Lists parameter positions and counts written as bare numbers in the C++ sources.

Every position and size of a patch's or the song's global parameters belongs in
synth/param_layout.h; everything else names them. This finds the usual ways a number slips
back in: a parameter block indexed or offset by a number (p[34], p[2 + 6 * o], params + 13),
a parameter array sized by a number (std::array<uint8_t, 88>, ParamSpan<1>), a modulation
entry whose destination is a number ({0, 127, 37}), and the patch bytes after the parameters
read by number (p[88]). A block is a variable the same file declares with a parameter type or
takes from a parameter builder; other arrays indexed by number are left alone.

Usage: check_param_offsets.py [SOURCE_ROOT]. Prints each finding as file:line: what: text and
exits 1 when there is any. Build folders (build* at the top) and hidden folders are skipped.
"""
import os
import re
import sys
from pathlib import Path

LAYOUT = "synth/param_layout.h"

# Declarations that make a name a parameter block.
BLOCK_TYPES = r"(?:PatchParams|VoiceParams|ChannelParams|GlobalParamValues|Params|ParamSpan<[^>]*>)"
BLOCK_DECLS = [
    re.compile(r"\b" + BLOCK_TYPES + r"\s*&?\s+(\w+)\s*[;{=(,)\[]"),
    re.compile(r"std::array<\s*(?:const\s+)?(?:uint8_t|float)\s*,\s*(?:k\w*ParamCount[^>]*|\d+)>\s*&?\s*(\w+)"),
    re.compile(r"\bauto\s*&?\s*(\w+)\s*=\s*(?:\w+::)*(?:steadyParams|neutralGlobals|silentPatch|"
               r"loudVoice|silentVoice|basePatch|patchFor|globalsFor)\("),
    re.compile(r"std::vector<uint8_t>\s*&?\s*(\w+)\s*=\s*[\w.>-]*\b(?:globals|patches\[\w+\])\s*;"),
    re.compile(r"const\s+uint8_t\s*\*\s*(\w+)\s*=\s*[\w.>-]*\bpatch\("),
]
# Names that also hold several blocks somewhere in the file (std::vector<Params> p) are left out.
CONTAINER_DECLS = re.compile(r"std::vector<\s*(?:const\s+)?(?:\w+::)*" + BLOCK_TYPES + r"\s*>\s*&?\s*(\w+)")
# An index made of numbers, or of numbers and one-letter loop variables: p[34], p[2 + 6 * o].
NUMERIC_INDEX = r"\[\s*(?=[^\]]*\d)(?:\d+|[a-z])(?:\s*[-+*]\s*(?:\d+|[a-z]))*\s*\]"

PATTERNS = [
    ("parameter array sized by a number",
     re.compile(r"(?:array|span)<\s*(?:const\s+)?(?:uint8_t|float)\s*,\s*\d+\s*>|ParamSpan<\s*\d")),
    ("parameter block offset by a number",
     re.compile(r"\b(?:setParams|paramsOf|applyGlobalParams)\s*\([^)]*\+\s*\d"
                r"|\b(?:globalParams|globals|params|patch)\s*\+\s*\d"
                r"|\bglobals\s*\.\s*(?:assign|resize)\s*\(\s*\d")),
    ("patch byte after the parameters by number", re.compile(r"\[\s*(?:88|89)\s*\]")),
    ("patch size by number", re.compile(r"[+*]\s*(?:88|89|90)u?\b|\b(?:88|89|90)u?\s*[+*]")),
    ("parameter count by number", re.compile(r";\s*\w+\s*<=?\s*(?:22|29|59|88|90)\s*;")),
    ("modulation entry size by number", re.compile(r"\b3u?\s*\*\s*[\w.>\[\]-]*[Mm]od")),
]
MOD_ENTRY = re.compile(r"\{\s*\d+\s*,\s*\d+\s*,\s*\d+\s*\}")
MOD_CONTEXT = re.compile(r"patchBody|silentPatch|ModEntry|\bmods\b")


def strip_comment(line):
    return line.split("//", 1)[0]


def findings(path, text):
    lines = [strip_comment(l) for l in text.splitlines()]
    blocks = {m.group(1) for l in lines for d in BLOCK_DECLS for m in d.finditer(l)}
    blocks -= {m.group(1) for l in lines for m in CONTAINER_DECLS.finditer(l)}
    subscript = (re.compile(r"\b(?:" + "|".join(sorted(blocks)) + r")\s*" + NUMERIC_INDEX)
                 if blocks else None)
    for number, line in enumerate(lines, 1):
        what = [name for name, pattern in PATTERNS if pattern.search(line)]
        if MOD_CONTEXT.search(line) and MOD_ENTRY.search(line):
            what.append("modulation destination as a number")
        if subscript and subscript.search(line):
            what.append("parameter block indexed by a number")
        for w in what:
            yield f"{path}:{number}: {w}: {line.strip()}"


def sources(root):
    for folder, subfolders, names in os.walk(root):
        top = Path(folder) == root
        skipped = lambda d: d.startswith(".") or (top and d.startswith("build"))
        subfolders[:] = sorted(d for d in subfolders if not skipped(d))
        for name in sorted(names):
            rel = (Path(folder) / name).relative_to(root).as_posix()
            if name.endswith((".cpp", ".h")) and rel != LAYOUT:
                yield rel, (root / rel).read_text(encoding="utf-8")


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    found = [f for path, text in sources(root) for f in findings(path, text)]
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
