#!/usr/bin/env bash
# Run the bundled example (the default plant at Daggett, California, on the TMY3 year of
# Daggett shipped in examples/weather/) in a scratch directory, and show the plant summary.  Usage: examples/run.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${ALBEDRA_EXAMPLE_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/albedra-example.XXXXXX")}
mkdir -p "$out"
cp "$here/ALBNML.DAT" "$out/ALBNML.DAT"
"$build/albedra-weather" import "$here/weather/723815TYA.CSV" -o "$out/ALBWEA77.dat" > /dev/null
"$build/albedra" "$out" > "$out/console.txt"
tail -n 1 "$out/console.txt"
# The design-point and annual efficiencies of the plant-year.
sed -n '/DESIGN POINT EFF/,/OVERALL/p' "$out/ALBOUT.PRT" | grep -v '^ *$'
echo "outputs in $out (ALBOUT.PRT, EGEN.DAT, DISPAT.TRC, console.txt)"
