#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on its defaults.
# Its data lies in run-data/ beside the sources, never in the machine's own folders.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_TARGET=QuillmarGUI ./scripts/build.sh -DQUILLMAR_SANITIZE=OFF
export QUILLMAR_PROGRAMDATA=${QUILLMAR_PROGRAMDATA:-$PWD/run-data}
mkdir -p "$QUILLMAR_PROGRAMDATA"
exec ./build/QuillmarGUI "$@"
