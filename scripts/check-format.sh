#!/usr/bin/env bash
# Fails when a C++ file of the tree is not written as the committed .clang-format would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find main.cpp drill window tests bench fuzz \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} C++ files as .clang-format writes them ($(clang-format --version))"
