# shellcheck shell=bash
# Sourced by the build scripts: makes sure the Debian packages they need are
# installed, installing them through apt-get when this user may, and saying
# what to install otherwise.
#   need_packages REQUIRED... [-- OPTIONAL...]
need_packages() {
  local required=() optional=() into=required pkg missing_req=() missing_opt=()
  for pkg in "$@"; do
    if [ "$pkg" = "--" ]; then into=optional; continue; fi
    if [ "$into" = required ]; then required+=("$pkg"); else optional+=("$pkg"); fi
  done
  if ! command -v dpkg-query >/dev/null 2>&1; then
    # Not a Debian system: only the tools themselves can be checked.
    for pkg in cmake c++; do
      command -v "$pkg" >/dev/null 2>&1 || { echo "Please install $pkg (and GoogleTest for the tests)." >&2; return 1; }
    done
    return 0
  fi
  for pkg in "${required[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing_req+=("$pkg")
  done
  for pkg in "${optional[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing_opt+=("$pkg")
  done
  local missing=("${missing_req[@]}" "${missing_opt[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  local apt=()
  if [ "$(id -u)" -eq 0 ]; then
    apt=(apt-get)
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    apt=(sudo apt-get)
  fi
  if [ ${#apt[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    "${apt[@]}" update -qq >/dev/null || true
    if "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null; then return 0; fi
    # Optional packages may be unavailable; the required ones must install.
    [ ${#missing_req[@]} -eq 0 ] || "${apt[@]}" install -y -qq "${missing_req[@]}" >/dev/null || {
      echo "Could not install: ${missing_req[*]}" >&2; return 1; }
    return 0
  fi
  if [ ${#missing_req[@]} -gt 0 ]; then
    echo "Missing packages: ${missing_req[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing_req[*]}" >&2
    return 1
  fi
  echo "Optional packages not installed (their tests are skipped): ${missing_opt[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing_opt[*]}" >&2
  return 0
}
