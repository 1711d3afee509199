#!/bin/bash
# Builds and runs the idle-session benchmark against the libraries of a
# build folder (default: build-rel, configured without sanitizers):
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target net ssh
#   bench/build_net_idle_sessions.sh build-rel [sessions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build-rel}" && pwd)
sessions=${2:-2000}
out="$build/bench"
mkdir -p "$out"
sources=(bench/net_idle_sessions.cpp Server/Ftp/FTPHandler.cpp Server/Ftp/FtpUser.cpp Server/ListenerThread.cpp)
objects=()
for source in "${sources[@]}"; do
	object="$out/$(basename "$source" .cpp).o"
	c++ -std=c++20 -O2 -DNDEBUG -DLINUX -D_GNU_SOURCE -I"$root" -isystem /usr/include/libxml2 -c "$root/$source" -o "$object"
	objects+=("$object")
done
c++ -o "$out/net_idle_sessions" "${objects[@]}" \
	"$build/shared/Net/libnet.a" "$build/shared/SSH/libssh.a" "$build/shared/Security/libsecurity.a" \
	"$build/shared/Xml/libxml.a" "$build/shared/File/libfile.a" "$build/shared/Common/libcommon.a" \
	"$build/platform/libplatform.a" -lssl -lcrypto -llog4cxx -lz -lzip -lxml2 -licuuc -licui18n -licudata \
	-lboost_regex -lpthread
"$out/net_idle_sessions" "$sessions"
