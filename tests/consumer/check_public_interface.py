#!/usr/bin/env python3
"""Checks the public interface of an installed DODADAdirev.

  check_public_interface.py PREFIX MAP CC CXX CLANGXX [OBJC-FLAG...]

1. Every installed header includes only installed headers: each quoted or
   <dodada/...> include names a file under PREFIX/include (or beside the
   header), and the headers compile together with no include folder but
   PREFIX/include and the system's (so no header of the source tree is
   reached): the C headers (those directly in dodada/) as C, they and the
   C++ headers as C++, the Objective-C headers preprocessed with GNUstep's
   flags (OBJC-FLAG...; without them they are checked by name only).
2. Every function and variable the C and C++ headers declare without
   defining it is exported: a global of the exports map MAP and a defined
   symbol of the installed libDODADAdirev.so's dynamic symbol table. The
   declarations and their linker names come from clang's syntax tree of the
   headers (CLANGXX: clang++, whichever compiler built the library).
3. The library exports nothing else: every defined symbol of its dynamic
   symbol table is a VL_RTC_* function, a function or variable the headers
   declare, or one of the few C++ functions the Objective-C library calls
   (OBJC_GLUE below). An application's own Initialize, memcpy_s or Process
   can then never be bound to the library's, nor the reverse.

Prints each fault found and exits 1 when there is one.
"""
import fnmatch
import json
import os
import re
import subprocess
import sys
import tempfile

# The C++ functions libDODADAdirevObjC.so calls that no installed header
# declares (the platform port, the network watcher, the connections' room
# handles); mangled names, shell patterns.
OBJC_GLUE = [
    "_Z*VRTCNetworkStatus*",
    "_Z*VRTCConnectionHold*",
    "_Z*VRTCConnectionUnhold*",
    "_Z*VRTCConnectionHandleOf*",
    "_Z*VRTCListInterfaces*",
    "_Z*VRTCLocalAddresses*",
    "_Z*VRTCGetPlatformAdaptor*",
    "_Z*VRTCSetPlatformAdaptor*",
    "_Z*VRTCNetworkWatcher*",
    "_ZNK15IVRTCEngineImpl9getHandleEv",
    "_ZNK19IVRTCConnectionImpl9getHandleEv",
]


def unexpected_exports(exported, declared):
    """The exported names that are neither VL_RTC_* nor declared nor glue."""
    allowed = ["VL_RTC_*"] + OBJC_GLUE
    return sorted(name for name in exported
                  if name not in declared and not any(fnmatch.fnmatchcase(name, p) for p in allowed))


INCLUDE_RE = re.compile(r'^\s*#\s*(?:include|import)\s*([<"])([^>"]+)[>"]', re.M)


def installed_headers(include_dir):
    headers = []
    for folder, _, files in os.walk(os.path.join(include_dir, "dodada")):
        for name in files:
            if name.endswith(".h"):
                headers.append(os.path.join(folder, name))
    return sorted(headers)


def is_objc(path):
    return os.sep + "objc" + os.sep in path


def is_c_header(include_dir, path):
    """The headers directly in dodada/ are C headers (usable from C and C++)."""
    return os.path.dirname(path) == os.path.join(include_dir, "dodada")


def check_include_names(include_dir, headers):
    faults = []
    for header in headers:
        with open(header, encoding="utf-8") as f:
            text = f.read()
        for kind, name in INCLUDE_RE.findall(text):
            if kind == "<" and not name.startswith("dodada/"):
                continue  # a system header
            candidates = [os.path.join(include_dir, name)]
            if kind == '"':
                candidates.insert(0, os.path.join(os.path.dirname(header), name))
            if not any(os.path.isfile(c) for c in candidates):
                faults.append("%s includes %s, which is not installed" % (os.path.relpath(header, include_dir), name))
    return faults


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def unit_including(include_dir, headers, suffix):
    with tempfile.NamedTemporaryFile("w", suffix=suffix, delete=False) as unit:
        for header in headers:
            unit.write('#include "%s"\n' % os.path.relpath(header, include_dir))
        return unit.name


def check_compile_alone(include_dir, headers, cc, cxx, objc_flags):
    """The headers compiled together with no include folder but the
    installed one: the C headers as C, the C and C++ headers as C++ (the
    syntax tree of check_exports), the Objective-C ones preprocessed."""
    faults = []
    runs = [(cc, "c", ".c", [h for h in headers if is_c_header(include_dir, h)], ["-fsyntax-only", "-std=c11"])]
    if objc_flags:
        runs.append((cxx, "objective-c++", ".mm", [h for h in headers if is_objc(h)],
                     ["-E", "-o", os.devnull, *objc_flags]))
    for compiler, language, suffix, chosen, flags in runs:
        unit = unit_including(include_dir, chosen, suffix)
        try:
            status, output = run([compiler, "-x", language, *flags, "-I", include_dir, unit])
        finally:
            os.unlink(unit)
        if status != 0:
            faults.append("the installed %s headers do not compile against the installed include folder alone:\n%s" %
                          (language, output.strip()))
    return faults


def ast_of(clangxx, include_dir, headers):
    unit = unit_including(include_dir, headers, ".cpp")
    try:
        command = [clangxx, "-fsyntax-only", "-std=c++17", "-I", include_dir, "-Xclang", "-ast-dump=json", unit]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    except OSError as error:
        return None, "cannot run %s: %s" % (clangxx, error)
    finally:
        os.unlink(unit)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return json.loads(result.stdout), ""


class DeclaredSymbols:
    """Walks the syntax tree in the order the compiler printed it: a
    location names its file only when it differs from the last one printed,
    so the current file is carried along the walk."""

    def __init__(self, include_dir):
        self.include_dir = os.path.realpath(include_dir) + os.sep
        self.file = None
        self.symbols = {}  # linker name -> declaration shown in a fault

    def note_locations(self, value):
        if isinstance(value, dict):
            for key, item in value.items():
                if key == "file":
                    self.file = item
                elif key != "includedFrom":  # names the includer, not the location
                    self.note_locations(item)

    def walk(self, node):
        if not isinstance(node, dict):
            return
        # The node's location (for a macro: its expansion's, printed last),
        # then its range, come before its children in the output.
        self.note_locations(node.get("loc"))
        file_here = self.file
        self.note_locations(node.get("range"))
        kind = node.get("kind")
        if file_here is not None and os.path.realpath(file_here).startswith(self.include_dir):
            self.consider(node, kind)
        for child in node.get("inner", []):
            self.walk(child)

    def consider(self, node, kind):
        if node.get("isImplicit"):
            return
        name = node.get("mangledName")
        if not name:
            return
        has_body = any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))
        if kind in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"):
            if has_body or node.get("inline") or node.get("explicitlyDefaulted") or node.get("explicitlyDeleted"):
                return
            if node.get("storageClass") == "static" and kind == "FunctionDecl":
                return
            # A pure virtual function needs no definition, but a destructor
            # does (every derived class's destructor calls it).
            if node.get("pure") and kind != "CXXDestructorDecl":
                return
            self.symbols[name] = node.get("name", name)
        elif kind == "VarDecl":
            if node.get("storageClass") == "extern" and not node.get("init") and not node.get("constexpr"):
                self.symbols[name] = node.get("name", name)


def map_patterns(map_path):
    with open(map_path, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    match = re.search(r"global\s*:(.*?)(?:local\s*:|\})", text, re.S)
    if not match:
        raise SystemExit("%s has no global section" % map_path)
    return [p.strip() for p in match.group(1).split(";") if p.strip()]


def dynamic_symbols(library):
    status, output = run(["nm", "-D", "--defined-only", library])
    if status != 0:
        raise SystemExit("nm cannot read %s:\n%s" % (library, output))
    names = set()
    for line in output.splitlines():
        parts = line.split()
        if parts:
            names.add(parts[-1].split("@")[0])
    return names


def check_exports(prefix, include_dir, headers, clangxx, map_path):
    c_and_cxx = [h for h in headers if not is_objc(h)]
    tree, errors = ast_of(clangxx, include_dir, c_and_cxx)
    if tree is None:
        return ["the installed C and C++ headers do not compile as C++ against the installed include folder "
                "alone:\n" + errors]
    walker = DeclaredSymbols(include_dir)
    walker.walk(tree)
    if not walker.symbols:
        return ["the headers declare no function: the syntax tree was not read"]
    patterns = map_patterns(map_path)
    libraries = []
    for folder, _, files in os.walk(prefix):
        libraries += [os.path.join(folder, f) for f in files if f.startswith("libDODADAdirev.so.")]
    libraries = [l for l in libraries if not os.path.islink(l)]
    if len(libraries) != 1:
        return ["expected one installed libDODADAdirev.so.*, found %s" % (libraries or "none")]
    exported = dynamic_symbols(libraries[0])
    faults = []
    for symbol, shown in sorted(walker.symbols.items()):
        if not any(fnmatch.fnmatchcase(symbol, p) for p in patterns):
            faults.append("%s (%s) is declared by the public headers but is not a global of %s" %
                          (shown, symbol, os.path.basename(map_path)))
        elif symbol not in exported:
            faults.append("%s (%s) is declared by the public headers but %s does not export it" %
                          (shown, symbol, os.path.basename(libraries[0])))
    print("%d declared functions and variables checked against the exports" % len(walker.symbols))
    for name in unexpected_exports(exported, walker.symbols):
        faults.append("%s is exported by %s but is not part of the public interface" %
                      (name, os.path.basename(libraries[0])))
    print("%d exported names checked against the public interface" % len(exported))
    return faults


def main():
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    prefix, map_path, cc, cxx, clangxx = sys.argv[1:6]
    objc_flags = sys.argv[6:]
    include_dir = os.path.join(prefix, "include")
    headers = installed_headers(include_dir)
    if not headers:
        raise SystemExit("no header installed under %s" % include_dir)
    faults = check_include_names(include_dir, headers)
    faults += check_compile_alone(include_dir, headers, cc, cxx, objc_flags)
    faults += check_exports(prefix, include_dir, headers, clangxx, map_path)
    for fault in faults:
        print("FAULT: " + fault)
    print("%d installed headers checked: %s" % (len(headers), "faults found" if faults else "no fault"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
