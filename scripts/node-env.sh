# Sourced: puts a Node.js of version 20 or newer first on PATH. Uses the
# system's when it is new enough, else the project-local one that
# scripts/setup.sh installs into .tools/node.
_lumra_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -x "$_lumra_root/.tools/node/bin/node" ]]; then
  export PATH="$_lumra_root/.tools/node/bin:$PATH"
fi
if ! command -v node >/dev/null || (( $(node -p 'process.versions.node.split(".")[0]') < 20 )); then
  echo "Node.js 20 or newer is needed; run scripts/setup.sh first." >&2
  return 1 2>/dev/null || exit 1
fi
