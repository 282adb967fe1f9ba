#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command that may write files of LIMIT bytes at most: a longer write fails with EFBIG
# instead of stopping the process with SIGXFSZ.
# Usage: file_size_limit.sh LIMIT COMMAND...
set -eu
limit=$1
shift
trap '' XFSZ
ulimit -f $((limit / 512))
exec "$@"
