#!/usr/bin/env bash
# How many programs of a corpus raise each diagnostic name: every file is
# converted with --report, and the reports are added up (python3).
#   bench/diagnostics_corpus.sh [BUILD-DIR] [CORPUS-DIR]
set -euo pipefail
build=${1:-build}
corpus=${2:-../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  "$build/millnci" -q -y --report="$work/$n.json" "$file" "$work/out" 1 </dev/null >/dev/null 2>&1 ||
    echo "exit $? for $file" >&2
done < <(find "$corpus" -type f ! -name '*.md' ! -name '*.tsv' -print0 | sort -z)
python3 - "$work" "$n" <<'PY'
import glob, json, sys
files, names, total = 0, {}, {}
for path in glob.glob(sys.argv[1] + "/*.json"):
    for entry in json.load(open(path))["files"]:
        files += 1
        for name, count in entry["summary"]["byName"].items():
            names[name] = names.get(name, 0) + 1
            total[name] = total.get(name, 0) + count
print(f"{files} programs")
print("| name | programs | diagnostics |")
print("|---|---|---|")
for name in sorted(names, key=lambda k: (-names[k], k)):
    print(f"| `{name}` | {names[name]} | {total[name]} |")
PY
