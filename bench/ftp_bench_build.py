"""Builds bench/ftp_bench_setup.cpp against a configured build folder: it is
compiled with the flags the build gives the listeners file serializer (or
its unity batch) and linked with the libraries the program links, less the
program's own.

usage: ftp_bench_build.py <repository> <build folder> <output program>
"""
import json
import os
import re
import shlex
import subprocess
import sys


def compile_flags(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    # The serializers' own unit, or the unity batch that holds it.
    entry = next(e for e in commands
                 if e["file"].endswith("XmlSerializers/Listeners/XMLInterfaceSerializer2.cpp")
                 or "/unity/xmlserializers/" in e["file"])
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    flags, skip = [], False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-MD", "-MMD") or word.endswith(".cpp"):
            continue
        flags.append(word)
    return words[0], entry["directory"], flags


def link_flags(build):
    with open(os.path.join(build, "build.ninja")) as f:
        text = f.read()
    block = re.search(r"^build QuillmarGUI: .*?\n((?:  .*\n)+)", text, re.M)
    if not block:
        sys.exit("no link step of QuillmarGUI in build.ninja")
    values = dict(re.findall(r"^  (\w+) = (.*)$", block.group(1), re.M))
    # The program's own library holds its entry point: the setup tool has its own.
    libraries = [l for l in shlex.split(values.get("LINK_LIBRARIES", "")) if "QuillmarGUI.dir" not in l]
    return shlex.split(values.get("LINK_FLAGS", "")), libraries


def main():
    repository, build, program = (os.path.abspath(p) for p in sys.argv[1:4])
    source = os.path.join(repository, "bench", "ftp_bench_setup.cpp")
    if os.path.exists(program) and os.path.getmtime(program) > os.path.getmtime(source):
        return
    compiler, directory, flags = compile_flags(build)
    obj = program + ".o"
    subprocess.run([compiler, *flags, "-c", source, "-o", obj], cwd=directory, check=True)
    ldflags, libraries = link_flags(build)
    subprocess.run([compiler, *ldflags, obj, "-o", program, *libraries], cwd=build, check=True)


if __name__ == "__main__":
    main()
