#!/bin/bash
# FTP benchmark: this server beside vsftpd on loopback, measured with the
# same clients. Not a test; run it by hand from the repository root.
#
#   bench/ftp_vs_vsftpd.sh [-b build-folder] [-s MiB] [-l logins] [-f files] [-r runs] [-c cpus] [-k]
#
#   -b DIR  build folder holding QuillmarGUI, configured WITHOUT sanitizers
#           (default: build). For fair figures use an optimised build:
#             cmake -S . -B build -G Ninja -DQUILLMAR_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
#             cmake --build build --target QuillmarGUI
#   -s MIB  size of the transfer file in MiB (default 1024: 1 GiB)
#   -l N    sequential logins per server and channel (default 300)
#   -f N    number of 4 KiB files of the many-small-files case (default 2000)
#   -r N    runs of every measurement; the median is reported (default 5)
#   -c CPUS run both servers and every client on these CPUs (a taskset list
#           such as 4-7), away from other work on the machine (default: any)
#   -k      keep the temporary folder (its path is printed) for inspection
#
# What runs, all on 127.0.0.1 with ports the system picks:
# - this server: "QuillmarGUI -Service" with QUILLMAR_PROGRAMDATA on a fresh
#   temporary folder whose data files bench/ftp_bench_setup.cpp writes (built
#   here by bench/ftp_bench_build.py against the build folder): one native
#   user, a plain FTP listener and an explicit-TLS listener that requires
#   protected control and data channels (PROT P) with TLS session reuse, and
#   a self-signed certificate made by openssl req;
# - vsftpd (/usr/sbin/vsftpd) with a configuration of its own in the
#   temporary folder: anonymous login with a writable folder (no system
#   account is needed or changed), explicit TLS allowed with a self-signed
#   certificate made by openssl req.
#
# Measured for each server, over plain FTP and over FTPS (AUTH TLS, PROT P):
# - download and upload throughput of one file (curl, passive mode);
# - logins per second: connect, USER, PASS, QUIT in sequence (Python ftplib);
# plain FTP only:
# - the many-small-files case: the files uploaded with lftp "mirror -R",
#   then the folder listed with lftp "cls -l".
# Each run measures everything once, the two servers one after the other
# (first one, then the other first), so that a change of load on the
# machine touches both alike. Each figure
# is printed for both servers as the median of the runs, with the ratio of
# the medians (ours / vsftpd) and the spread of our runs (lowest-highest).
#
# Caveats: vsftpd's anonymous login checks no password while this server
# verifies a stored password hash at every login; everything shares one
# machine, so other load on it shows in the figures.
#
# Every process started here is stopped and the temporary folder removed on
# exit, also on errors and interrupts.

set -euo pipefail

repository=$(cd "$(dirname "$0")/.." && pwd)
build_folder=build
file_mib=1024
logins=300
small_files=2000
runs=5
cpus=
keep=no
while getopts "b:s:l:f:r:c:kh" option; do
	case $option in
	b) build_folder=$OPTARG ;;
	s) file_mib=$OPTARG ;;
	l) logins=$OPTARG ;;
	f) small_files=$OPTARG ;;
	r) runs=$OPTARG ;;
	c) cpus=$OPTARG ;;
	k) keep=yes ;;
	*) sed -n '2,22p' "$0"; exit 2 ;;
	esac
done
# Everything started from here on (servers and clients) runs on the CPUs
# asked for.
if [ -n "$cpus" ]; then
	taskset -pc "$cpus" $$ >/dev/null || { echo "ftp_vs_vsftpd: cannot use CPUs $cpus" >&2; exit 2; }
fi
case $build_folder in /*) ;; *) build_folder=$repository/$build_folder ;; esac
program=$build_folder/QuillmarGUI
python=/usr/bin/python3
vsftpd=/usr/sbin/vsftpd

user=bench
password=Bench-Pa55word-$$
anonymous_password=bench-password

fail() { echo "ftp_vs_vsftpd: $*" >&2; exit 1; }

for tool in curl lftp openssl "$python" "$vsftpd"; do
	command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -x "$program" ] || fail "no program at $program (build the QuillmarGUI target first)"
if grep -q 'QUILLMAR_SANITIZE:BOOL=ON' "$build_folder/CMakeCache.txt" 2>/dev/null; then
	fail "$build_folder is a sanitizer build; configure one with -DQUILLMAR_SANITIZE=OFF"
fi

temp=$(mktemp -d "${TMPDIR:-/tmp}/ftp-bench-XXXXXX")
ours_pid=
vsftpd_pid=

# Stops what this script started (by process id) and removes the folder.
cleanup() {
	local status=$?
	trap - EXIT INT TERM
	if [ -n "$ours_pid" ] && kill -0 "$ours_pid" 2>/dev/null; then
		kill -TERM "$ours_pid" 2>/dev/null || true
		for _ in $(seq 1 300); do
			kill -0 "$ours_pid" 2>/dev/null || break
			sleep 0.1
		done
		kill -KILL "$ours_pid" 2>/dev/null || true
		wait "$ours_pid" 2>/dev/null || true
	fi
	if [ -n "$vsftpd_pid" ] && kill -0 "$vsftpd_pid" 2>/dev/null; then
		kill -TERM "$vsftpd_pid" 2>/dev/null || true
		wait "$vsftpd_pid" 2>/dev/null || true
	fi
	if [ "$keep" = yes ]; then
		echo "kept: $temp" >&2
	else
		rm -rf "$temp"
	fi
	exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Three distinct free TCP ports.
read -r ours_plain_port ours_tls_port vsftpd_port < <("$python" - <<'PY'
import socket
sockets = [socket.socket() for _ in range(3)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))
PY
)

wait_for_port() { # port pid name
	for _ in $(seq 1 600); do
		kill -0 "$2" 2>/dev/null || fail "$3 exited during start-up (see $temp)"
		if "$python" -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1).close()" "$1" 2>/dev/null; then
			return 0
		fi
		sleep 0.1
	done
	fail "$3 did not open port $1"
}

# ---- test data
echo "preparing ${file_mib} MiB transfer file and ${small_files} small files in $temp" >&2
mkdir -p "$temp/data/small"
head -c "$((file_mib * 1048576))" /dev/urandom >"$temp/data/big.bin"
head -c "$((small_files * 4096))" /dev/urandom |
	split -b 4096 -a 5 -d - "$temp/data/small/f"
chmod 0644 "$temp/data/big.bin" "$temp/data/small/"*
file_bytes=$(stat -c %s "$temp/data/big.bin")

# ---- this server
ours_state=$temp/ours/programdata
ours_data=$ours_state/"Quillmar LLC"/"Quillmar FTP Server"
ours_home=$temp/ours/home
setup_tool=$build_folder/bench/ftp_bench_setup
mkdir -p "$build_folder/bench" "$ours_home"
"$python" "$repository/bench/ftp_bench_build.py" "$repository" "$build_folder" "$setup_tool"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
	-keyout "$temp/ours/key.pem" -out "$temp/ours/cert.pem" 2>/dev/null
cat "$temp/ours/cert.pem" "$temp/ours/key.pem" >"$temp/ours/identity.pem"
QUILLMAR_PROGRAMDATA=$ours_state "$setup_tool" "$ours_data" "$ours_home" "$user" "$password" \
	"$ours_plain_port" "$ours_tls_port" "$temp/ours/identity.pem"
ln "$temp/data/big.bin" "$ours_home/big.bin"
QUILLMAR_PROGRAMDATA=$ours_state "$program" -Service >"$temp/ours/program.out" 2>&1 &
ours_pid=$!
wait_for_port "$ours_plain_port" "$ours_pid" QuillmarGUI
wait_for_port "$ours_tls_port" "$ours_pid" QuillmarGUI

# ---- vsftpd
vs=$temp/vsftpd
mkdir -p "$vs/root/pub"
chmod 0755 "$vs" "$vs/root"
chown ftp "$vs/root/pub"
ln "$temp/data/big.bin" "$vs/root/pub/big.bin"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
	-keyout "$vs/key.pem" -out "$vs/cert.pem" 2>/dev/null
cat >"$vs/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$vsftpd_port
background=NO
anonymous_enable=YES
local_enable=NO
anon_root=$vs/root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_umask=022
dirlist_enable=YES
download_enable=YES
pasv_enable=YES
max_clients=0
max_per_ip=0
secure_chroot_dir=/var/run/vsftpd/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
vsftpd_log_file=$vs/vsftpd.log
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=NO
force_anon_data_ssl=NO
require_ssl_reuse=YES
ssl_ciphers=HIGH
rsa_cert_file=$vs/cert.pem
rsa_private_key_file=$vs/key.pem
CONF
"$vsftpd" "$vs/vsftpd.conf" >"$vs/stdout" 2>&1 &
vsftpd_pid=$!
wait_for_port "$vsftpd_port" "$vsftpd_pid" vsftpd

# ---- measurements
# Servers: name, port of plain FTP, port of FTPS, login, folder for uploads.
declare -A port_plain=([ours]=$ours_plain_port [vsftpd]=$vsftpd_port)
declare -A port_tls=([ours]=$ours_tls_port [vsftpd]=$vsftpd_port)
declare -A login=([ours]="$user:$password" [vsftpd]="anonymous:$anonymous_password")
declare -A folder=([ours]="" [vsftpd]="/pub")
declare -A local_folder=([ours]="$ours_home" [vsftpd]="$vs/root/pub")
# Every figure of every run, space-separated, by server.measurement.
declare -A result

curl_options=(--silent --show-error --fail --disable-epsv --max-time 600)

record() { # key value
	result[$1]="${result[$1]:-} $2"
}

measure_download() { # server channel
	local server=$1 channel=$2 port options=()
	port=${port_plain[$server]}
	if [ "$channel" = tls ]; then
		port=${port_tls[$server]}
		options=(--ssl-reqd --insecure)
	fi
	record "$server.download.$channel" "$(curl "${curl_options[@]}" "${options[@]}" -o /dev/null -w '%{speed_download}' \
		"ftp://${login[$server]}@127.0.0.1:$port${folder[$server]}/big.bin")"
}

measure_upload() { # server channel run
	local server=$1 channel=$2 run=$3 port options=() name size
	port=${port_plain[$server]}
	if [ "$channel" = tls ]; then
		port=${port_tls[$server]}
		options=(--ssl-reqd --insecure)
	fi
	name=up-$channel-$run.bin
	record "$server.upload.$channel" "$(curl "${curl_options[@]}" "${options[@]}" -T "$temp/data/big.bin" -w '%{speed_upload}' \
		"ftp://${login[$server]}@127.0.0.1:$port${folder[$server]}/$name")"
	size=$(stat -c %s "${local_folder[$server]}/$name" 2>/dev/null || echo 0)
	[ "$size" = "$file_bytes" ] || fail "$server stored $size of $file_bytes bytes of $name"
	rm -f "${local_folder[$server]}/$name"
}

measure_logins() { # server channel
	local server=$1 channel=$2 port
	port=${port_plain[$server]}
	[ "$channel" = tls ] && port=${port_tls[$server]}
	record "$server.logins.$channel" "$("$python" "$repository/bench/ftp_bench_logins.py" "$port" "${login[$server]%%:*}" \
		"${login[$server]#*:}" "$logins" "$channel")"
}

now() { date +%s.%N; }

measure_small_files() { # server run
	local server=$1 run=$2 start end listed lftp_open target
	# Both servers are listed with LIST (vsftpd offers no MLSD).
	lftp_open="set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 30; set ftp:ssl-allow no; set ftp:use-mlsd off;
		open -u ${login[$server]%%:*},${login[$server]#*:} ftp://127.0.0.1:${port_plain[$server]}"
	# A fresh folder each run: every file is a new upload.
	target=${folder[$server]}/small-$run
	start=$(now)
	lftp -c "$lftp_open; mirror -R --no-perms $temp/data/small $target" >"$temp/$server-mirror.out" 2>&1 ||
		fail "$server: lftp mirror failed: $(tail -n 3 "$temp/$server-mirror.out")"
	end=$(now)
	record "$server.mirror" "$("$python" -c "import sys; print(int(sys.argv[1]) / (float(sys.argv[3]) - float(sys.argv[2])))" \
		"$small_files" "$start" "$end")"
	start=$(now)
	listed=$(lftp -c "$lftp_open; cls -l $target" | grep -cE '(^| |\/)f[0-9]+$' || true)
	end=$(now)
	[ "$listed" = "$small_files" ] || fail "$server listed $listed of $small_files files"
	record "$server.listing" "$("$python" -c "import sys; print((float(sys.argv[2]) - float(sys.argv[1])) * 1000)" \
		"$start" "$end")"
}

for run in $(seq 1 "$runs"); do
	# Which server goes first alternates: each then follows the other's
	# uploads (and their writeback) equally often.
	order="ours vsftpd"
	[ $((run % 2)) -eq 0 ] && order="vsftpd ours"
	for server in $order; do
		echo "run $run of $runs: $server" >&2
		for channel in plain tls; do
			measure_download "$server" "$channel"
			measure_upload "$server" "$channel" "$run"
			measure_logins "$server" "$channel"
		done
		measure_small_files "$server" "$run"
	done
done

# ---- report
report() { # label unit key scale better
	"$python" - "$1" "$2" "${result[ours.$3]}" "${result[vsftpd.$3]}" "$4" "$5" <<'PY'
import statistics, sys
label, unit, ours, theirs, scale, better = sys.argv[1:7]
ours = [float(v) / float(scale) for v in ours.split()]
theirs = [float(v) / float(scale) for v in theirs.split()]
mine, peer = statistics.median(ours), statistics.median(theirs)
ratio = mine / peer if peer else float("nan")
spread = "%.1f-%.1f" % (min(ours), max(ours))
print("%-34s %12.1f %12.1f %8.2f  %-15s %s (%s is better)" % (label, mine, peer, ratio, spread, unit, better))
PY
}

echo
echo "FTP benchmark on 127.0.0.1: ${file_mib} MiB file, ${logins} logins, ${small_files} x 4 KiB files;" \
	"medians of ${runs} runs${cpus:+ on CPUs $cpus}"
printf '%-34s %12s %12s %8s  %-15s\n' "" "Quillmar" "vsftpd" "ratio" "ours low-high"
for channel in plain tls; do
	name=FTP
	[ "$channel" = tls ] && name="FTPS (PROT P)"
	report "download, $name" MiB/s "download.$channel" 1048576 higher
	report "upload, $name" MiB/s "upload.$channel" 1048576 higher
	report "logins, $name" logins/s "logins.$channel" 1 higher
done
report "mirror -R upload of small files" files/s mirror 1 higher
report "cls -l of the small-files folder" ms listing 1 lower
