# Sourced by the benchmark scripts: starts the proxy under test in the background, its output in WORK/proxy.log.
#   start_proxy WORK BUILD PROXY PORT
# PROXY kestrelite runs the program from a fresh program folder in WORK, as run.sh does: settings.pro with the
# port on line 7 and every decoration off, an empty HOME, no display and no session bus. Any other PROXY runs
# the proxy control alone (ots_relay). The new process is $!.
start_proxy() {
  local work=$1 build=$2 proxy=$3 port=$4
  if [ "$proxy" = kestrelite ]; then
    mkdir -p "$work/home"
    cp "$build/bin/kestrelite" "$work/"
    if [ -d "$build/bin/quotes" ]; then cp -r "$build/bin/quotes" "$work/"; fi
    printf '0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n%s\r\n0\r\nSample.txt\r\n' "$port" >"$work/settings.pro"
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" \
      XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=offscreen \
      "$work/kestrelite" >"$work/proxy.log" 2>&1 &
  else
    "$build/bench/ots_relay" "$port" >"$work/proxy.log" 2>&1 &
  fi
}
