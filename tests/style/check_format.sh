#!/bin/sh
# Lists the C++ files of the tree that differ from what .clang-format makes of them, and fails if
# there is one. Usage: check_format.sh CLANG_FORMAT SOURCE_DIR
set -eu
clang_format=$1
cd "$2"
git ls-files -z '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run -Werror
