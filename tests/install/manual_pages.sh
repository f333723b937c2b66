#!/usr/bin/env bash
# Every manual page under docs/man/ renders without a warning, and the pages of zorbinel and
# zorbinel-mkfile list the options their programs take: those of the usage text and /D for
# zorbinel, those of --help for zorbinel-mkfile.
#   manual_pages.sh SOURCE_DIR ZORBINEL ZORBINEL_MKFILE
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1 zorbinel=$2 mkfile=$3

for page in "$source_dir"/docs/man/*.1; do
  name=${page##*/}
  check_run "man --warnings -l $name" 0 "" "" \
    bash -c 'MANWIDTH=80 MANPAGER=cat man --warnings -l "$1" >/dev/null' _ "$page"
  check_run "groff -ww -man -z $name" 0 "" "" groff -ww -man -z "$page"
done

# The options named in one section of a page: its /X and --word tags, one a line, sorted.
page_options() {  # page section
  awk -v section="$2" '/^\.SH/ { inside = ($0 ~ "^\\.SH \"?" section "\"?$"); next }
                       inside' "$1" | sed 's/\\-/-/g' |
    grep -oE '(^|[] ["[])(/[A-Z]|--[a-z][a-z-]*)' | sed -E 's/^[] ["[]//' | sort -u
}
# The tags of the OPTIONS section only: the line after each .TP.
option_tags() {  # page
  awk '/^\.SH/ { inside = ($0 == ".SH OPTIONS"); next }
       inside && previous == ".TP" { print } { previous = $0 }' "$1" | sed 's/\\-/-/g' |
    grep -oE '(^|[ "])(/[A-Z]|--[a-z][a-z-]*)' | sed -E 's/^[ "]//' | sort -u
}

usage=$( (bounded "$zorbinel" || true) 2>&1 >/dev/null | grep -oE '(Use the |\[)/[A-Z]' |
  grep -oE '/[A-Z]' | sort -u)
expected=$(printf '%s\n' "$usage" /D | sort -u)
page=$source_dir/docs/man/zorbinel.1
check_same "zorbinel.1 OPTIONS: the usage text's options and /D" "$expected" "$(option_tags "$page")"
check_same "zorbinel.1 SYNOPSIS: the same options" "$expected" "$(page_options "$page" SYNOPSIS)"

expected=$(bounded "$mkfile" --help | help_options)
page=$source_dir/docs/man/zorbinel-mkfile.1
check_same "zorbinel-mkfile.1 OPTIONS: those of --help" "$expected" "$(option_tags "$page")"
check_same "zorbinel-mkfile.1 SYNOPSIS: the same options" "$expected" \
  "$(page_options "$page" SYNOPSIS)"
finish
