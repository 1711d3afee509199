#!/usr/bin/env bash
# Prints what CI costs for the committed tree: CPU-minutes (user + system)
# and wall time of a cold `.ci/run` in a fresh clone with an empty compiler
# cache, of a second fresh clone in another folder right after (the warm
# cache a developer's own build leaves), optionally of a cold run pinned to
# two cores, and the ten slowest translation units and tests.
#
#   scripts/ci-budget.sh [--two-cores] [--keep]
#
# --two-cores  also runs the cold clone pinned to cores 0 and 1 (about as
#              long as CI on a two-core machine).
# --keep       keeps the scratch folder (printed at the end).
#
# Run it on an otherwise idle machine: wall times are only as good as that.
set -euo pipefail
cd "$(dirname "$0")/.."

two_cores=0
keep=0
for arg in "$@"; do
	case "$arg" in
	--two-cores) two_cores=1 ;;
	--keep) keep=1 ;;
	*) echo "usage: $0 [--two-cores] [--keep]" >&2; exit 2 ;;
	esac
done

./scripts/setup.sh
command -v /usr/bin/time >/dev/null || { echo "ci-budget: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

repo=$PWD
commit=$(git rev-parse --short HEAD)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-ci-budget.XXXXXX")
cleanup() { [ "$keep" = 1 ] || rm -rf "$scratch"; }
trap cleanup EXIT
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
	echo "ci-budget: uncommitted changes are not measured; the clones hold commit $commit" >&2

# One measured run: clone into $1, run .ci/run with the cache folder $2,
# optionally under taskset $3; prints "cpu-minutes wall-seconds".
measured_run() {
	local folder=$1 cache=$2 pin=${3:-}
	git clone -q "$repo" "$folder"
	local -a prefix=()
	[ -n "$pin" ] && prefix=(taskset -c "$pin")
	(cd "$folder" && CCACHE_DIR=$cache CI=true "${prefix[@]}" /usr/bin/time -f '%U %S %e' -o "$folder.time" \
		bash .ci/run >"$folder.log" 2>&1) || {
		echo "ci-budget: .ci/run failed in $folder (log: $folder.log)" >&2
		keep=1
		exit 1
	}
	awk '{ printf "%.1f %.0f\n", ($1 + $2) / 60, $3 }' "$folder.time"
}

report() {
	local label=$1 figures=$2
	read -r cpu wall <<<"$figures"
	printf '%-34s %8s CPU-min %6d:%02d wall\n' "$label" "$cpu" $((wall / 60)) $((wall % 60))
}

cold=$(measured_run "$scratch/cold" "$scratch/ccache")
CCACHE_DIR="$scratch/ccache" ccache -z >/dev/null
warm=$(measured_run "$scratch/warm" "$scratch/ccache")
warm_stats=$(CCACHE_DIR="$scratch/ccache" ccache --print-stats)
if [ "$two_cores" = 1 ]; then
	two=$(measured_run "$scratch/cold2" "$scratch/ccache2" 0,1)
fi

echo
echo "CI budget of commit $commit ($(nproc) cores)"
report "cold, all cores" "$cold"
[ "$two_cores" = 1 ] && report "cold, two cores" "$two"
report "warm fresh clone, all cores" "$warm"
awk -F'\t' '
	$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
	$1 == "cache_miss" { miss += $2 }
	END { if (hit + miss > 0) printf "warm clone cache hits: %d of %d (%.0f%%)\n", hit, hit + miss, 100 * hit / (hit + miss) }
' <<<"$warm_stats"
echo "tests: $(grep -o '[0-9]* tests failed out of [0-9]*' "$scratch/cold.log" | tail -1)"

echo
echo "Ten slowest translation units of the cold build (seconds):"
awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$scratch/cold/build/.ninja_log" |
	sort -rn | head -10
echo
echo "Ten slowest tests of the cold run (seconds):"
awk '{ printf "%8.1f  %s\n", $3, $1 }' "$scratch/cold/build/Testing/Temporary/CTestCostData.txt" 2>/dev/null |
	grep -v -- '---' | sort -rn | head -10
[ "$keep" = 1 ] && echo "scratch folder kept: $scratch"
exit 0
