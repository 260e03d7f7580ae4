#!/bin/sh
# check_man_page.sh PAGE: renders PAGE as `man` shows it at 80 columns and
# fails on any groff warning, on a missing section, or on a line that does
# not fit.
page=$1
warnings=$(mktemp) || exit 1
trap 'rm -f "$warnings"' EXIT
text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$warnings") || { cat "$warnings"; exit 1; }
if [ -s "$warnings" ]; then
  echo "$page: warnings:"
  cat "$warnings"
  exit 1
fi
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES COPYRIGHT "SEE ALSO"; do
  printf '%s\n' "$text" | grep -qx "$section" || { echo "$page: no $section section"; status=1; }
done
printf '%s\n' "$text" | grep -q "License  *MIT" || { echo "$page: no licence line"; status=1; }
long=$(printf '%s\n' "$text" | awk 'length > 80')
[ -z "$long" ] || { echo "$page: lines wider than 80 columns:"; echo "$long"; status=1; }
exit $status
