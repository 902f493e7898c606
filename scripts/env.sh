# Sourced by the build and test scripts: the environment Qt needs on a machine
# without a display (gtest discovery and widget tests run offscreen).
export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8
export LC_ALL=C.UTF-8
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
  export XDG_RUNTIME_DIR="/tmp/daybern-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
fi
chmod 0700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
# A finding names where it happened: UBSan prints no stack of its own.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp}"
# One compiler cache for every checkout beside this one (worktrees, CI's clone): paths are
# hashed relative to the parent folder, and the build folder is left out of the hash.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The cache may keep objects built with the precompiled headers: it checks the
# headers themselves, not their time stamps or the macros the header defines.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# DAYBERN_JOBS caps the build's parallelism where several builds share a machine.
njobs() { echo "${DAYBERN_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
