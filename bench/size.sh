#!/usr/bin/env bash
# What each part of the window program costs: a table for the stripped Windows program
# (vesperine.exe, cross-built with mingw-w64) and the stripped Linux one (vesperine), both built
# size first (VESPERINE_SMALL), and the whole player packed by xz -9e; then one for the web page
# (its WebAssembly modules and what a browser loads, in bytes and under gzip -9).
# Usage: bench/size.sh [--web] [--no-build] [BUILD_DIR]
#   BUILD_DIR (default build-size) holds the three builds it makes; --no-build reads them as they
#   are; --web makes and prints the web page's table alone (its native tools from HOST_TOOLS, a
#   native build folder with make_builtin_song, where that is set).
#
# Method. Each program is built a second time as it is shipped, in its own folder, with debug
# information added (RelWithDebInfo: its -O2 gives way to the size-first -Os as Release's -O3
# does, and -g changes no instruction: the stripped copy has the shipped program's size), and
# linked with a link map. Then every byte of the stripped file is charged to one row:
# - each input section of the link map (one function or one object: -ffunction-sections
#   -fdata-sections) of our own code to the part of its source file. Link-time optimisation
#   compiles the program anew into objects of its own, so a function's source is read from the
#   debug information (addr2line: the outermost function at the section's address; code inlined
#   into it counts as its caller's); data goes with the function or class whose name its section
#   bears (string literals, jump tables, vtables), else with the source that defines its name.
#   What none of these tells (merged constants) is "ours, source unknown".
# - the sections of the libraries' objects by library: libstdc++, libgcc and winpthreads are the
#   C++ runtime, mingw-w64's start-up code and C library the C runtime, the import libraries and
#   .idata the imports.
# - unwind tables (.pdata and .xdata, .eh_frame) and the dynamic linker's tables whole; what is
#   left (headers, section alignment, base relocations) is the last row, so the rows add up to
#   the stripped file's size.
# The parts: synthesizer (synth/ but speech), speech (synth/speech/), player (player/: the
# sequencer, the transport, the WAV render and its threads, the attachment), window (app/), audio
# (audio/), the song (the built-in image). The packed size is the stripped program's, the whole
# player as shipped (its PE header carries a time stamp: a few bytes vary from build to build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=1 programs=1
if [ "${1:-}" = --web ]; then programs=0; shift; fi
if [ "${1:-}" = --no-build ]; then build=0; shift; fi
out=$(readlink -m "${1:-$here/build-size}")
linux="$out/linux"
windows="$out/windows"
web="$out/web"
mkdir -p "$out"

# The web page: the modules as the page serves them (Release: the player's modules for speed, the
# compiler's size first, as cmake/web.cmake builds them), and what a browser fetches. Each file is
# served by itself, so the page's size under compression is the sum of each file's.
# shellcheck disable=SC2016  # the labels' backquotes are Markdown
web_table() {
    if [ "$build" = 1 ]; then
        local host=${HOST_TOOLS:-}
        if [ -z "$host" ]; then
            host="$linux"
            cmake -S "$here" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_SMALL=ON \
                -DVESPERINE_TESTS=OFF -DVESPERINE_ALSA=ON "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map,$linux/link.map" >/dev/null
            ninja -C "$host" -j2 make_builtin_song >/dev/null
        fi
        echo "building the web page in $web" >&2
        emcmake cmake -S "$here" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_TESTS=OFF \
            -DVESPERINE_HOST_TOOLS="$(readlink -f "$host")" >/dev/null 2>&1
        ninja -C "$web" -j2 web_page >/dev/null
    fi
    local dist="$web/dist"
    kib() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
    row() {  # LABEL FILE...: their bytes and the sum of each one's gzip -9
        local bytes=0 packed=0 f
        for f in "${@:2}"; do
            bytes=$((bytes + $(stat -c %s "$dist/$f")))
            packed=$((packed + $(gzip -9 -c "$dist/$f" | wc -c)))
        done
        printf '| %s | %d (%s KiB) | %d (%s KiB) |\n' "$1" "$bytes" "$(kib "$bytes")" "$packed" "$(kib "$packed")"
    }
    echo
    echo "| web file (targets: a player's module 200 KiB, the page first loaded 120 KiB under gzip) | bytes | under gzip -9 |"
    echo "| --- | ---: | ---: |"
    row '`vesperine.wasm` (SIMD, built-in song included)' vesperine.wasm
    row '`vesperine-scalar.wasm` (for engines without SIMD)' vesperine-scalar.wasm
    row '`vesperine-compiler.wasm`, fetched at the first source or MIDI file' vesperine-compiler.wasm
    row 'the page as first loaded (`index.html`, `main.mjs`, `engine.mjs`, `vesperine.wasm`)' \
        index.html main.mjs engine.mjs vesperine.wasm
    row 'with playing and Render WAV (`worklet.mjs`, `render_worker.mjs` too)' \
        index.html main.mjs engine.mjs vesperine.wasm worklet.mjs render_worker.mjs
}
if [ "$programs" = 0 ]; then
    web_table
    exit 0
fi

if [ "$build" = 1 ]; then
echo "building the Linux program (size first, with debug information) in $linux" >&2
cmake -S "$here" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_SMALL=ON \
    -DVESPERINE_TESTS=OFF -DVESPERINE_ALSA=ON \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map,$linux/link.map" >/dev/null
ninja -C "$linux" -j2 make_builtin_song >/dev/null
rm -f "$linux/vesperine"  # linked last, so that the link map is the program's
ninja -C "$linux" -j2 vesperine >/dev/null

echo "building the Windows program (size first, with debug information) in $windows" >&2
cmake -S "$here" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_SMALL=ON -DVESPERINE_TESTS=OFF \
    -DVESPERINE_HOST_TOOLS="$linux" "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map,$windows/link.map" >/dev/null
rm -f "$windows/vesperine.exe"
ninja -C "$windows" -j2 vesperine >/dev/null
fi

strip -o "$linux/vesperine.stripped" "$linux/vesperine"
x86_64-w64-mingw32-strip -o "$windows/vesperine.stripped.exe" "$windows/vesperine.exe"
xz -9e -k -c "$windows/vesperine.stripped.exe" >"$windows/vesperine.exe.xz"
xz -9e -k -c "$linux/vesperine.stripped" >"$linux/vesperine.xz"

python3 - "$here" "$windows/vesperine.exe" "$windows/vesperine.stripped.exe" "$windows/link.map" \
    "$windows/vesperine.exe.xz" x86_64-w64-mingw32- \
    "$linux/vesperine" "$linux/vesperine.stripped" "$linux/link.map" "$linux/vesperine.xz" "" <<'EOF'
import collections, os, re, subprocess, sys

here = sys.argv[1]
UNWIND = (".pdata", ".xdata", ".eh_frame", ".eh_frame_hdr", ".gcc_except_table")
DYNAMIC = (".dynsym", ".dynstr", ".dynamic", ".rela.dyn", ".rela.plt", ".plt", ".plt.got", ".plt.sec",
           ".got", ".got.plt", ".gnu.hash", ".hash", ".gnu.version", ".gnu.version_r", ".interp",
           ".note.gnu.property", ".note.gnu.build-id", ".note.ABI-tag", ".init", ".fini")
PARTS = ["synthesizer", "speech", "player", "window", "audio", "the song", "C++ runtime",
         "C runtime, start-up", "imports", "unwind tables", "dynamic linking",
         "headers, alignment, relocations"]

def part_of_source(path):
    path = os.path.normpath(path)
    if path.startswith(here + "/"):
        rel = path[len(here) + 1:]
        if rel.startswith("synth/speech/"): return "speech"
        if rel.startswith("synth/"): return "synthesizer"
        if rel.startswith("player/"): return "player"
        if rel.startswith("app/"): return "window"
        if rel.startswith("audio/"): return "audio"
        if "generated/builtin_song" in rel or rel.startswith("data/"): return "the song"
    if "/c++/" in path or "/bits/" in path: return "C++ runtime"  # templates of the library
    return None

def part_of_archive(obj):
    name = os.path.basename(re.sub(r"\(.*\)$", "", obj))
    if re.match(r"lib(stdc\+\+|supc\+\+|gcc|gcc_eh|pthread|winpthread)\.", name): return "C++ runtime"
    if re.match(r"lib(kernel32|user32|gdi32|comctl32|dsound|dxguid|ole32|shell32|advapi32|"
                r"winmm|uuid|oleaut32|comdlg32|winspool)\.a", name): return "imports"
    return "C runtime, start-up"

def symbol_of(section):
    """The symbol an input section holds: .text.NAME, .rodata.NAME.str1.1, .rdata$NAME..."""
    name = re.sub(r"^\.(text|rodata|rdata|data|bss)(\.rel)?(\.ro)?(\.local)?(\.startup)?[.$]", "", section)
    name = re.sub(r"\.(str1\.\d+|cst\d+)$", "", name)
    return re.sub(r"\.(part|isra|constprop|cold)\.\d+$", "", name)

def class_part(symbol, known):
    """A vtable's or type name's part: that of a function of its class."""
    m = re.match(r"^_ZT[VIS]N(9vesperine(?:\d+\w+?)+)E$", symbol)
    if not m: return None
    prefix = "_ZN" + m.group(1)
    for name, part in known.items():
        if name.startswith(prefix): return part
    return None

def last_name(symbol):
    """The innermost name of a mangled symbol (vesperine::rowTable: rowTable)."""
    names, i = [], 0
    while i < len(symbol):
        m = re.match(r"\d+", symbol[i:])
        if m and (i == 0 or not symbol[i - 1].isdigit()):
            length = int(m.group(0))
            names.append(symbol[i + len(m.group(0)):i + len(m.group(0)) + length])
            i += len(m.group(0)) + length
        else:
            i += 1
    return names[-1] if names else symbol

def defined_in(symbol):
    """A variable's part: the folder of the first source that defines that name."""
    word = last_name(symbol)
    if not re.match(r"^\w+$", word): return None
    found = subprocess.run(["grep", "-rlE", r"\b" + word + r"(\[[^]]*\])* *(=|\{|\[)",
                            "synth", "player", "app", "audio", "data"], cwd=here,
                           capture_output=True, text=True).stdout.split()
    return part_of_source(os.path.join(here, found[0])) if found else None

def parse_map(path):
    """Input sections: (address, size, section name, object, output section)."""
    out, pending, output = [], None, None
    for line in open(path, errors="replace"):
        m = re.match(r"^(\.\S+)(\s|$)", line)
        if m:
            output = m.group(1)
            continue
        if pending:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m: out.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3).strip(), output))
            pending = None
            continue
        m = re.match(r"^ (\.\S+|COMMON)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            out.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4).strip(), output))
            continue
        m = re.match(r"^ (\.\S+|COMMON)$", line)
        if m: pending = m.group(1)
    return out

def section_headers(tool, path):
    """Allocated sections: name -> (address, size, file offset, takes file room)."""
    text = subprocess.run([tool + "objdump", "-h", path], capture_output=True, text=True).stdout
    sections, lines = {}, text.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            flags = lines[i + 1] if i + 1 < len(lines) else ""
            if "ALLOC" not in flags and "CONTENTS" not in flags: continue
            if m.group(1).startswith(".debug") or m.group(1).startswith(".gnu_debug"): continue
            sections[m.group(1)] = (int(m.group(3), 16), int(m.group(2), 16), int(m.group(4), 16),
                                    "CONTENTS" in flags)
    return sections

def table(tool, program, stripped, mapfile):
    sections = section_headers(tool, stripped)
    costs = collections.Counter()
    covered = collections.Counter()  # bytes of each section charged by the map
    ltrans = []
    def section_of(address):
        for name, (start, size, _, room) in sections.items():
            if room and start <= address < start + size: return name
        return None
    for address, size, name, obj, output in parse_map(mapfile):
        if size == 0 or output not in sections or not sections[output][3]:
            continue  # no room in the file (.bss), or left out when stripped
        sec = section_of(address)
        if sec is None: continue
        if sec in UNWIND:
            continue  # unwind tables: one row
        covered[sec] += size
        if sec in DYNAMIC:
            costs["dynamic linking"] += size
            continue
        if "ltrans" in obj or obj.startswith(here) or obj.startswith("CMakeFiles"):
            ltrans.append((address, size, name))
        else:
            costs[part_of_archive(obj)] += size
            if os.environ.get("SIZE_DEBUG"): print("lib", part_of_archive(obj), size, obj.split("/")[-1], name, file=sys.stderr)
    # Our own sections: their source from the debug information.
    if ltrans:
        addresses = "\n".join("0x%x" % a for a, _, _ in ltrans) + "\n"
        text = subprocess.run([tool + "addr2line", "-a", "-i", "-C", "-e", program],
                              input=addresses, capture_output=True, text=True).stdout
        groups, current = [], None
        for line in text.splitlines():
            if re.match(r"^0x[0-9a-f]+$", line):
                current = []
                groups.append(current)
            elif current is not None:
                current.append(line)
        # Functions from the debug information; data after the function or class it belongs to
        # (string literals, jump tables, vtables), else by where its name is defined.
        known, rest = {}, []
        for (address, size, name), lines in zip(ltrans, groups):
            where = lines[-1].split(":")[0] if lines else "??"
            part = part_of_source(where) if where != "??" else None
            if part:
                costs[part] += size
                known[symbol_of(name)] = part
            else:
                rest.append((size, name))
        for size, name in rest:
            symbol = symbol_of(name)
            part = known.get(symbol) or class_part(symbol, known) or defined_in(symbol)
            if part is None:
                part = "ours, source unknown"
            costs[part] += size
    # Unwind tables and the dynamic linker's tables, whole sections.
    for name, (_, size, _, room) in sections.items():
        if not room: continue
        if name in UNWIND:
            costs["unwind tables"] += size
        elif name == ".idata":
            costs["imports"] += size - covered[name]
        elif name in DYNAMIC:
            costs["dynamic linking"] += size - covered[name]
    total = os.path.getsize(stripped)
    costs["headers, alignment, relocations"] += total - sum(costs.values())
    return costs, total

def row(label, a, b):
    def cell(v): return "%7d (%4.1f%%)" % (v[0], 100.0 * v[0] / v[1]) if v[0] else "%14s" % "-"
    return "| %-32s | %s | %s |" % (label, cell(a), cell(b))

win_program, win_stripped, win_map, win_xz, win_tool = sys.argv[2:7]
lin_program, lin_stripped, lin_map, lin_xz, lin_tool = sys.argv[7:12]
win, win_total = table(win_tool, win_program, win_stripped, win_map)
lin, lin_total = table(lin_tool, lin_program, lin_stripped, lin_map)
print("| part | Windows vesperine.exe | Linux vesperine |")
print("| --- | ---: | ---: |")
labels = PARTS + sorted((set(win) | set(lin)) - set(PARTS))
for label in labels:
    if win[label] or lin[label]:
        print(row(label, (win[label], win_total), (lin[label], lin_total)))
print(row("**stripped program**", (win_total, win_total), (lin_total, lin_total)))
print("| %-32s | %14d | %14d |" % ("packed by xz -9e", os.path.getsize(win_xz), os.path.getsize(lin_xz)))
EOF
web_table
