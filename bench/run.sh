#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The benchmark: each identifier function's cost per call beside its floor
# and beside what a PHP user would write instead, as ratios measured in one
# run. Writes build/bench/results.txt and build/bench/results.png and leaves
# the tracked bench/results.* alone: it prints the command that copies a
# run's figures over them, for when they are to be kept. Needs root (the
# serial path runs as root only) and about 5 GB of free memory.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" gcc gnuplot-nox
rounds=${1:-5}

work=$BUILD/bench
rm -rf "$work"
mkdir -p "$work/fake"
gcc -O2 -o "$work/floor" "$ROOT/bench/floor.c"
gcc -O2 -o "$work/fake/dmidecode" "$ROOT/bench/fake_dmidecode.c"
so=$(build_host_extension)
# The module looks the tool up on the PATH the process started with, so the
# fake goes there; shell_exec and the floor program inherit it.
php=(env PATH="$work/fake:$PATH" php -n -d extension="$so" -d memory_limit=-1)

# Bars of the ratios on a log scale (proc_open with 4 GB held is two orders
# of magnitude off the rest), targets as red marks, 1.0 as a line.
plot_chart() {
    gnuplot <<GNUPLOT
set terminal pngcairo size 1200,620 font "sans,10" noenhanced
set output "$2"
set title "tarquell: cost per call as a ratio of its floor or alternative (lower is better; red: target)"
set style data histograms
set style fill solid 0.8 border -1
set boxwidth 0.6
set logscale y
set yrange [0.1:400]
set ytics (0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200)
set grid ytics
set xtics rotate by -25 left font ",8"
set bmargin 9
set key off
plot "$1" using 2:xtic(1) lc rgb "#3b6ea5", \\
     "" using 0:2:(sprintf("%.2f", \$2)) with labels offset 0,1 font ",9", \\
     "" using 0:3 with points pt 7 ps 1.5 lc rgb "#c0392b", \\
     1 with lines lc rgb "#555555" dt 2
GNUPLOT
}

# The module's trace lines go to standard output: away with them.
"${php[@]}" "$ROOT/bench/bench.php" "$work/times.json" "$work/floor" "$work/fake" "$rounds" > /dev/null
"${php[@]}" "$ROOT/bench/memory.php" "$work/fake" "$work/memory.json" > /dev/null

machine="$(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(awk '/MemTotal/ {printf "%d GiB", $2/1048576}' /proc/meminfo), Linux $(uname -r), PHP $(php-config --version), $(date -u +%Y-%m-%d)"
# bench/load.sh keeps its own section of the results; it stays as it was.
load_section=$(sed -n '/^== Serving stack under load/,/^== end of the serving stack under load/p' "$ROOT/bench/results.txt" 2>/dev/null || true)
"${php[@]}" "$ROOT/bench/report.php" "$work/times.json" "$work/memory.json" "$work/chart.dat" "$machine" \
    | tee "$work/results.txt"
if [ -n "$load_section" ]; then
    printf '\n%s\n' "$load_section" >> "$work/results.txt"
fi

plot_chart "$work/chart.dat" "$work/results.png"
echo "figures: ${work#"$ROOT"/}/results.txt, chart: ${work#"$ROOT"/}/results.png"
echo "to make them the tracked figures: cp $work/results.txt $work/results.png $ROOT/bench/"
