# The cross targets' table (cmake/toolchains/targets.txt), for bash. Sourced
# by tools/check-cross, tools/run-target and tools/lib/target-presets.
#
#   target_names          prints the presets, one a line, in the table's order
#   target_row PRESET     sets target_toolchain, target_runs, target_cache and
#                         target_about from its row; fails for an unknown preset

targets_table=$(dirname "${BASH_SOURCE[0]}")/../../cmake/toolchains/targets.txt

target_names() {
  awk '!/^#/ && NF { print $1 }' "$targets_table"
}

target_row() {  # preset
  local name
  while read -r name target_toolchain target_runs target_cache target_about; do
    [[ $name == "$1" ]] && return 0
  done < <(grep -v '^#' "$targets_table")
  return 1
}

# How a runs column names the way the programs run, in words for the logs.
target_runs_words() {  # runs
  case $1 in
    native-or-qemu-i386) echo "natively where the kernel can, else through qemu-i386" ;;
    node) echo "under Node" ;;
    wine64) echo "under Wine" ;;
    wine) echo "under 32-bit Wine" ;;
    *) echo "through $1" ;;
  esac
}
