#!/usr/bin/env bash
# Fails when a Python file of the tree is not written as black writes it with the settings in
# pyproject.toml, and prints the difference; changes nothing. Debian 12's and Debian 13's black
# write the tree alike.
set -euo pipefail
cd "$(dirname "$0")/.."
files=()
# tracked, and new ones that git does not ignore; not those deleted but not yet committed
while IFS= read -r -d '' file; do
    [[ -f $file ]] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.py')
((${#files[@]})) || { echo "check-python-format: no Python file found" >&2; exit 1; }
black --config pyproject.toml --check --diff --quiet -- "${files[@]}"
echo "${#files[@]} Python files as black writes them ($(black --version | head -1))"
