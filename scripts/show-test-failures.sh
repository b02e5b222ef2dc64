#!/bin/sh
# After a failed ctest run: the failing checks and sanitizer reports, gathered from ctest's
# log, so that they stand at the end of the output (a suite run as one program prints
# hundreds of passing cases before the one that failed).
log="${1:-Testing/Temporary/LastTest.log}"
[ -f "$log" ] || exit 0
echo
echo "==== The failures, from $log"
grep -n -a -E -A12 \
    '^\[  FAILED  \] [A-Za-z0-9_/.]+(, where| \()|: Failure$|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|Exception:|terminate called|Segmentation fault|Aborted' \
    "$log" | head -n 400
