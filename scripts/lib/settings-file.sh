# shellcheck shell=bash
# Sourced by the scripts that make a sandbox: settings_file <file> <key>
# <value> ... writes a configuration file with one settings section, in the
# layout the wizard and the recorder read.
settings_file() {
  local file=$1
  shift
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<profile version="1">'
    echo '    <section name="settings">'
    while [ $# -ge 2 ]; do
      echo "        <$1>$2</$1>"
      shift 2
    done
    echo '    </section>'
    echo '</profile>'
  } >"$file"
}
