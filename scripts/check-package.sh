#!/usr/bin/env bash
# Checks the built Debian package end to end, on a machine where installing
# and purging it is fine (a throwaway one: it changes the system):
# installs build/lumra_<version>_amd64.deb, starts `lumra` under Xvfb until
# its window "Lumra" shows, closes it, purges the package and checks that
# every path the package installed is gone. What the program wrote for the
# user (~/.config/com.app.lumra and the like) stays, as it should.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/apt-install.sh

debs=(build/lumra_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "check-package: want one build/lumra_*_amd64.deb" >&2; exit 1; }
apt_install_missing xvfb xauth xdotool
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./${debs[0]}"
echo "== installed: $(dpkg-query -W -f='${Package} ${Version}, depends on ${Depends}' lumra)"
mapfile -t paths < <(dpkg -L lumra)
printf '  %s\n' "${paths[@]}"

echo "== starting lumra under Xvfb"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  lumra & pid=$!
  for _ in $(seq 240); do
    if window=$(xdotool search --onlyvisible --name "^Lumra$" 2>/dev/null | head -1) && [[ -n $window ]]; then
      echo "window $window titled \"$(xdotool getwindowname "$window")\""
      kill -TERM "$pid"
      wait "$pid" && echo "lumra closed on SIGTERM, exit 0"
      exit
    fi
    kill -0 "$pid" 2>/dev/null || { echo "lumra ended before its window showed" >&2; exit 1; }
    sleep 0.5
  done
  echo "no window titled Lumra within two minutes" >&2
  kill "$pid"
  exit 1'

echo "== purging"
as_root env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q lumra
if dpkg-query -W -f='${Status}' lumra 2>/dev/null | grep -q "ok installed"; then
  echo "check-package: lumra is still installed" >&2
  exit 1
fi
# Folders stay while other packages own or fill them (hicolor-icon-theme
# ships /usr/share/icons/hicolor/*/apps empty); anything else the package
# installed must be gone.
left=()
for path in "${paths[@]}"; do
  if { [[ -L $path || -f $path ]] || [[ -d $path && -z $(ls -A "$path") ]]; } &&
     ! dpkg-query -S "$path" >/dev/null 2>&1; then
    left+=("$path")
  fi
done
if (( ${#left[@]} )); then
  printf 'left behind: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "== nothing of the package is left; the user's own data stays:"
ls -d "${XDG_CONFIG_HOME:-$HOME/.config}/com.app.lumra"/* "${XDG_DATA_HOME:-$HOME/.local/share}/com.app.lumra" 2>/dev/null || true
echo "check-package: ok"
