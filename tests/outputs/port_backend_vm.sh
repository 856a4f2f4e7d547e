#!/usr/bin/env bash
# Plays a dump through the player's `port` backend on an emulated PC: QEMU's AdLib card (a
# YM3812 at 0x388) and a Sound Blaster 16 (a mixer at 0x224/0x225) record their sound into a
# WAV file. Debian's kernel boots an initramfs made here from busybox, the player and the
# libraries it links; its init plays the dump, prints the exit status and the port log on the
# serial console and powers off.
#
# Usage: port_backend_vm.sh PLAYER DIR — DIR holds tone.txt; writes DIR/card.wav,
# DIR/console.txt and DIR/figures.txt. Fails with a message when something it needs is missing.
set -euo pipefail

player=$1
dir=$2
fail() {
  echo "port-vm: $*" >&2
  exit 1
}

qemu=$(command -v qemu-system-x86_64) ||
  fail "qemu-system-x86_64 is missing (Debian package qemu-system-x86; scripts/test-all.sh installs it)"
busybox=/bin/busybox
[ -x "$busybox" ] && "$busybox" --list | grep -x poweroff >/dev/null ||
  fail "no static busybox at $busybox (Debian package busybox-static)"
kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$kernel" ] && [ -r "$kernel" ] ||
  fail "no kernel in /boot/vmlinuz-* (Debian package linux-image-amd64)"
[ -x "$player" ] || fail "no player at $player"
[ -r "$dir/tone.txt" ] || fail "no $dir/tone.txt"
command -v cpio >/dev/null || fail "cpio is missing (Debian package cpio)"

root="$dir/root"
rm -rf "$root"
mkdir -p "$root"/{bin,proc,dev,tmp}
cp "$busybox" "$root/bin/busybox"
cp "$player" "$root/bin/vrc7opl"
cp "$dir/tone.txt" "$root/tone.txt"
# The player's libraries and the dynamic loader, at the paths it was linked against.
ldd "$player" | grep -o '/[^ ]*' | sort -u | while read -r library; do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done

cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t devtmpfs dev /dev
cd /
VRC7OPL_OUTPUT=port,log:/tmp/port.log /bin/vrc7opl tone.txt </dev/null >/tmp/out.txt 2>/tmp/err.txt
echo "vm-exit-status: $?"
/bin/busybox sed 's/^/vm-stderr: /' /tmp/err.txt
/bin/busybox sed 's/^/vm-log: /' /tmp/port.log
# The card goes on sounding (or not) for a while after the stop sweep.
/bin/busybox sleep 0.5
/bin/busybox poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$dir/initramfs.cpio"
rm -rf "$root"

start=$(date +%s.%N)
timeout 240 "$qemu" -accel tcg -m 256 -nographic -no-reboot -monitor none \
  -kernel "$kernel" -initrd "$dir/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
  -audiodev wav,id=snd,path="$dir/card.wav" -device adlib,audiodev=snd -device sb16,audiodev=snd \
  </dev/null >"$dir/console.txt" 2>"$dir/qemu.err" || {
  cat "$dir/qemu.err" >&2
  tail -n 20 "$dir/console.txt" >&2
  fail "QEMU failed or did not power off within 240 s"
}
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN { printf "boot-to-poweroff-seconds %.2f\n", b - a }' \
  >"$dir/figures.txt"
grep -q 'vm-exit-status: ' "$dir/console.txt" || {
  tail -n 40 "$dir/console.txt" >&2
  fail "the emulated PC never ran the player"
}
