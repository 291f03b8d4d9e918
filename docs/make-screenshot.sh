#!/usr/bin/env bash
# Takes docs/main-window.png: the real program under Xvfb, on a PPP-type link of its own
# (a tun device switched to link type PPP in a private network namespace; needs root).
set -euo pipefail
build=${1:-build}
out=${2:-docs/main-window.png}
home=$(mktemp -d)
export XDG_CONFIG_HOME=$home
reg=$build/tools/linetick-reg
for kv in First=1 amion=0 Override=1; do
  "$reg" add "HKCU\\Software\\VB and VBA Program Settings\\Linetick\\Options" /v "${kv%%=*}" /d "${kv#*=}" /f >/dev/null
done
for kv in WE=1 WDP=4 WDO=1.5 Total=1234 ShowCost=1 Percent=0; do
  "$reg" add "HKCU\\Software\\VB and VBA Program Settings\\Linetick\\Costs" /v "${kv%%=*}" /d "${kv#*=}" /f >/dev/null
done
for kv in FC=0 FBC=12632256; do
  "$reg" add "HKCU\\Software\\VB and VBA Program Settings\\Linetick\\Colours" /v "${kv%%=*}" /d "${kv#*=}" /f >/dev/null
done
unshare -n -- xvfb-run -a -s "-screen 0 300x300x24" python3 - "$build/linetick" "$out" <<'PY'
import fcntl, os, struct, subprocess, sys, time
TUNSETIFF, TUNSETLINK, ARPHRD_PPP = 0x400454ca, 0x400454cd, 512
fd = os.open("/dev/net/tun", os.O_RDWR)
fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", b"ppp0", 0x0001 | 0x1000))  # IFF_TUN | IFF_NO_PI
fcntl.ioctl(fd, TUNSETLINK, ARPHRD_PPP)
subprocess.run(["ip", "link", "set", "ppp0", "up"], check=True)
program = subprocess.Popen([sys.argv[1]])
time.sleep(21)
subprocess.run(["import", "-window", "root", "-crop", "275x260+0+0", sys.argv[2]], check=True)
program.kill()
os.close(fd)
PY
rm -rf "$home"
echo "wrote $out"
