#!/usr/bin/env bash
# Skyhaul against curl and lftp on loopback: one large file both ways, many small files both
# ways, peak memory, CPU per GiB, the window under Xvfb against the console view, the large file
# with the local folder on a tmpfs, the large file over FTPS (explicit TLS) against vsftpd, over
# SFTP against OpenSSH's sftp, with and without the server's digests (the test server's HASH), and
# a 1 GiB download cut twice and resumed. The wan part runs SFTP and FTP through bench/relay.py,
# which holds every byte WAN_DELAY_MS each way (a 50 ms round trip by default): a WAN_MIB file
# both ways against sftp -b, curl and lftp, and the small files against lftp, with the commands
# each sent on the FTP control connection counted by the relay. A durable download (synced before it takes its name)
# is compared with curl followed by an fdatasync of its file and with dd's write+fdatasync rate.
# Two servers: vsftpd (configured here, in a temporary folder, on a free port) and the test
# server (pyftpdlib); for FTPS a second vsftpd with TLS, a local user of its own and a
# certificate signed by a CA, both made for the run. The tools alternate run by run; medians of
# RUNS runs are reported. A build without FTPS gets "n/a" in its FTPS cells; curl's are measured.
# Prints one Markdown table and writes it, with the machine and the commands, to
# bench/RESULTS.md.
#
#   bench/run.sh                       # installs what is missing, builds, runs everything
#   RUNS=7 bench/run.sh                # more runs (at least 5 for results worth keeping)
#   SKYHAUL_BINARY=build-x/skyhaul bench/run.sh   # an already built program
#   PARTS="large window" RESULTS=/tmp/r.md bench/run.sh   # some measures only (a partial table)
#
# PARTS names any of: large small memory window tmpfs tls listing sftp digests resume wan (all by
# default).
# Needs root for apt-get, for vsftpd (which switches to the ftp user for anonymous logins), for
# mounting the tmpfs and for the FTPS user (made for the run, removed at its end).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
# shellcheck source=bench/common.sh
. bench/common.sh

RUNS="${RUNS:-5}"
SMALL_FILES="${SMALL_FILES:-200}"
LARGE_MIB="${LARGE_MIB:-256}"
WAN_MIB="${WAN_MIB:-128}"
WAN_DELAY_MS="${WAN_DELAY_MS:-25}"
RESULTS="${RESULTS:-$repo/bench/RESULTS.md}"
PARTS="${PARTS:-large small memory window tmpfs tls listing sftp digests resume wan}"

install_packages lftp curl xvfb python3 python3-pyftpdlib procps openssl passwd \
  openssh-server openssh-client coreutils
find_skyhaul
find_vsftpd

work="$(mktemp -d /tmp/skyhaul-bench-XXXXXX)"
pids=()
tmpfs=""      # the tmpfs's folder once mounted (or made under /dev/shm)
tls_user=""   # the FTPS login once made
sftp_dir=""   # the SFTP folders once made (under /dev/shm)
resume_dir="" # the resumed download's folders once made (under /dev/shm)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$tmpfs" ]; then
    if mountpoint -q "$tmpfs"; then umount "$tmpfs"; else rm -rf "$tmpfs"; fi
  fi
  if [ -n "$tls_user" ]; then
    # The sessions of the stopped vsftpd end on their own; userdel refuses a user they still run as.
    for _ in $(seq 100); do pgrep -u "$tls_user" >/dev/null || break; sleep 0.05; done
    userdel "$tls_user" || echo "user $tls_user is left: remove it with userdel $tls_user" >&2
  fi
  rm -rf "$work"
  if [ -n "$sftp_dir" ]; then rm -rf "$sftp_dir"; fi
  if [ -n "$resume_dir" ]; then rm -rf "$resume_dir"; fi
}
trap cleanup EXIT

has_part() { [[ " $PARTS " == *" $1 "* ]]; }

# ---- data -------------------------------------------------------------------------------------
echo "== Preparing data in $work" >&2
mkdir -p "$work/data/small" "$work/program" "$work/run" "$work/down/small" "$work/down/many"
head -c "$((LARGE_MIB * 1024 * 1024))" /dev/urandom >"$work/data/large.bin"
head -c "$((WAN_MIB * 1024 * 1024))" /dev/urandom >"$work/data/wan.bin"
head -c $((1024 * 1024)) /dev/urandom >"$work/data/one.bin"
for i in $(seq -w 1 "$SMALL_FILES"); do
  head -c 10240 /dev/urandom >"$work/data/small/f$i.dat"
done

# The large file again, with the local folder on a tmpfs: no disk under a download's sync or
# under the page cache's writeback, so only the programs' own work is left. Room for the file
# and a download of it, twice: the digests part keeps its own pair there.
if has_part tmpfs; then
  mkdir -p "$work/tmpfs"
  if mount -t tmpfs -o "size=$((4 * LARGE_MIB + 64))m,mode=755" skyhaul-bench "$work/tmpfs" 2>/dev/null; then
    tmpfs="$work/tmpfs"
  else
    tmpfs="$(mktemp -d /dev/shm/skyhaul-bench-XXXXXX)"
    [ "$(stat -f -c %T "$tmpfs")" = tmpfs ] || { echo "no tmpfs to mount, /dev/shm is none" >&2; exit 1; }
  fi
  mkdir -p "$tmpfs/data" "$tmpfs/down"
  cp "$work/data/large.bin" "$tmpfs/data/"
fi

# Each server sees the same tree: /pub with the files to fetch, /pub/up for uploads.
fill_server_root() {
  local root="$1" owner="$2"
  mkdir -p "$root/pub/small" "$root/pub/up/small"
  cp "$work/data/large.bin" "$work/data/one.bin" "$work/data/wan.bin" "$root/pub/"
  cp "$work/data/small/"*.dat "$root/pub/small/"
  if has_part listing; then
    # 230,000 entries of about 123 bytes in a LIST line: under the listing's bounds.
    mkdir -p "$root/pub/many"
    (cd "$root/pub/many" && /usr/bin/python3 -c '
for i in range(230000):
    open("m%s%06d.csv" % ("x" * 59, i), "w").close()')
  fi
  chmod 755 "$root" && chmod -R a+rX "$root/pub"
  chown -R "$owner" "$root/pub/up"
}

# ---- vsftpd -----------------------------------------------------------------------------------
vsftpd_port="$(free_port)"
fill_server_root "$work/vsftpd" ftp
mkdir -p /var/run/vsftpd/empty
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$vsftpd_port
background=NO
anonymous_enable=YES
anon_root=$work/vsftpd
no_anon_password=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
anon_umask=022
connect_from_port_20=NO
pasv_enable=YES
xferlog_enable=NO
dirmessage_enable=NO
seccomp_sandbox=NO
max_clients=0
max_per_ip=0
secure_chroot_dir=/var/run/vsftpd/empty
CONF
"$VSFTPD" "$work/vsftpd.conf" &
pids+=($!)

# ---- pyftpdlib (the test server) --------------------------------------------------------------
fill_server_root "$work/pyftpd" root
coproc PYFTPD { exec /usr/bin/python3 "$repo/tests/support/ftp_server.py" --root "$work/pyftpd" --port 0; }
pids+=("$PYFTPD_PID")
read -r -t 15 ready pyftpd_port <&"${PYFTPD[0]}"
[ "$ready" = "READY" ] || { echo "the test server did not start" >&2; exit 1; }

for _ in $(seq 50); do
  curl -s "ftp://127.0.0.1:$vsftpd_port/pub/" >/dev/null && break
  sleep 0.1
done
curl -sS "ftp://127.0.0.1:$vsftpd_port/pub/" >/dev/null || { echo "vsftpd did not start" >&2; exit 1; }

# ---- vsftpd with TLS --------------------------------------------------------------------------
# vsftpd forces TLS on local users only, so the run makes one (a shell from /etc/shells, which
# vsftpd's PAM stack asks for), chrooted to the server's folder. The CA and the server's
# certificate (IP 127.0.0.1) are made here as well; nothing of it outlives the run.

make_tls_user() {  # sets tls_user and tls_pass; the home is the TLS server's folder
  local name=skyhaul-bench marker="Skyhaul bench"
  if id -u "$name" >/dev/null 2>&1; then
    # Only a leftover of a killed run is taken away, never an account of someone's own.
    [ "$(getent passwd "$name" | cut -d: -f5)" = "$marker" ] ||
      { echo "a user $name exists already" >&2; exit 1; }
    userdel "$name"
  fi
  useradd -M -N -d "$work/vsftpd-tls" -s /bin/sh -c "$marker" "$name"
  tls_user="$name"
  tls_pass="$(openssl rand -hex 16)"
  echo "$name:$tls_pass" | chpasswd
}

tls_url() { echo "ftp://$tls_user:$tls_pass@127.0.0.1:$tls_port$1"; }

start_tls_server() {
  make_certificates "$work/tls" "Skyhaul bench CA"
  make_tls_user
  tls_port="$(free_port)"
  fill_server_root "$work/vsftpd-tls" "$tls_user"
  chmod 755 "$work"  # the user's chroot lies inside, and vsftpd enters it as the user
  sed -e "s/^listen_port=.*/listen_port=$tls_port/" -e '/^anon/d' -e '/^no_anon/d' \
    -e 's/^local_enable=NO/local_enable=YES/' "$work/vsftpd.conf" >"$work/vsftpd-tls.conf"
  cat >>"$work/vsftpd-tls.conf" <<CONF
anonymous_enable=NO
local_umask=022
chroot_local_user=YES
pam_service_name=vsftpd
CONF
  vsftpd_tls_settings "$work/tls" >>"$work/vsftpd-tls.conf"
  "$VSFTPD" "$work/vsftpd-tls.conf" &
  pids+=($!)
  curl_tls=(curl -sS --fail --ssl-reqd --cacert "$work/tls/ca.pem")
  for _ in $(seq 50); do
    "${curl_tls[@]}" "$(tls_url /pub/)" >/dev/null 2>&1 && break
    sleep 0.1
  done
  "${curl_tls[@]}" "$(tls_url /pub/)" >/dev/null || { echo "vsftpd with TLS did not start" >&2; exit 1; }
  # A plain login that got in would make the rows plain FTP.
  if curl -sS "$(tls_url /pub/)" >/dev/null 2>&1; then echo "vsftpd took a login without TLS" >&2; exit 1; fi
  tls_protocol="$(curl -v "${curl_tls[@]:1}" "$(tls_url /pub/)" 2>&1 >/dev/null |
    sed -n 's/^\* SSL connection using //p' | head -1)"
}

# ---- SFTP: OpenSSH's sshd, the same for Skyhaul and OpenSSH's sftp ---------------------------
# Both sides' folders on a tmpfs (under /dev/shm), the account root with a key made for the run,
# the cipher whatever both pick first.
start_sshd() {
  sftp_dir="$(mktemp -d /dev/shm/skyhaul-bench-sftp-XXXXXX)"
  mkdir -p "$sftp_dir/keys" "$sftp_dir/srv" "$sftp_dir/loc" "$sftp_dir/down"
  ssh-keygen -q -t ed25519 -N '' -f "$sftp_dir/keys/host"
  ssh-keygen -q -t ed25519 -N '' -f "$sftp_dir/keys/client"
  cp "$sftp_dir/keys/client.pub" "$sftp_dir/keys/authorized_keys"
  sftp_port="$(free_port)"
  cat >"$sftp_dir/keys/sshd_config" <<CONF
Port $sftp_port
ListenAddress 127.0.0.1
HostKey $sftp_dir/keys/host
PidFile none
AuthorizedKeysFile $sftp_dir/keys/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
Subsystem sftp internal-sftp
CONF
  mkdir -p /run/sshd
  /usr/sbin/sshd -D -e -f "$sftp_dir/keys/sshd_config" 2>"$sftp_dir/sshd.log" &
  pids+=($!)
  for _ in $(seq 50); do grep -q "Server listening" "$sftp_dir/sshd.log" 2>/dev/null && break; sleep 0.1; done
  echo "[127.0.0.1]:$sftp_port $(cut -d' ' -f1-2 "$sftp_dir/keys/host.pub")" >"$sftp_dir/keys/known_hosts"
  cp "$work/data/large.bin" "$sftp_dir/large.bin"
  sftp_client=(sftp -q -b "$sftp_dir/batch" -P "$sftp_port" -i "$sftp_dir/keys/client"
    -o UserKnownHostsFile="$sftp_dir/keys/known_hosts" -o BatchMode=yes root@127.0.0.1)
}

sftp_round() {  # the large file both ways over SFTP
  local dir="$sftp_dir"
  rm -f "$dir/srv/"* "$dir/loc/"*
  cp "$dir/large.bin" "$dir/loc/large.bin"
  measure "sftp.large.up.skyhaul" "${console[@]}" "sftp_up,large.bin,UP"
  check_same "$dir/srv/large.bin" "$dir/large.bin"
  rm -f "$dir/srv/"*
  echo "put $dir/large.bin $dir/srv/large.bin" >"$dir/batch"
  measure "sftp.large.up.sftp" "${sftp_client[@]}"
  check_same "$dir/srv/large.bin" "$dir/large.bin"
  rm -f "$dir/loc/"*
  measure "sftp.large.down.skyhaul" "${console[@]}" "sftp_down,large.bin,DOWN"
  check_same "$dir/loc/large.bin" "$dir/large.bin"
  rm -f "$dir/down/"*
  echo "get $dir/srv/large.bin $dir/down/large.bin" >"$dir/batch"
  measure "sftp.large.down.sftp" "${sftp_client[@]}"
  check_same "$dir/down/large.bin" "$dir/large.bin"
}

# ---- digests: the test server offering HASH ---------------------------------------------------
# The same 256 MiB both ways with the server's SHA-256 checked (HASH) and with digests off
# (kontrolnevsote=0); the server's own hashing of the file is measured on its own (HASH through
# curl) so that it can be taken off. (Debian's proftpd, whose mod_digest the tests use, cannot
# be installed beside vsftpd.) Local folders on the tmpfs where there is one.
start_digest_server() {
  /usr/bin/python3 "$repo/tests/support/ftp_server.py" --root "$work/pyftpd" --port 0 \
    --fault digests:HASH >"$work/digests.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 150); do grep -q READY "$work/digests.out" 2>/dev/null && break; sleep 0.1; done
  digest_port="$(awk '/READY/{print $2}' "$work/digests.out")"
  [ -n "$digest_port" ] || { echo "the test server with digests did not start" >&2; exit 1; }
  digest_url="ftp://ftpjob:pelmun@127.0.0.1:$digest_port"
  digest_local="${tmpfs:-$work}/digests"
  mkdir -p "$digest_local/down" "$digest_local/data"
  cp "$work/data/large.bin" "$digest_local/data/"
}

digests_round() {
  local root="$work/pyftpd/pub" mode
  for mode in on off; do
    rm -f "$digest_local/down/large.bin"
    measure "digests.$mode.down.skyhaul" "${console[@]}" "digests_${mode}down,large.bin,DOWN"
    check_same "$digest_local/down/large.bin" "$work/data/large.bin"
    rm -f "$root/up/large.bin"
    measure "digests.$mode.up.skyhaul" "${console[@]}" "digests_${mode}up,large.bin,UP"
    check_same "$root/up/large.bin" "$work/data/large.bin"
  done
  # The server's hashing: HASH of the file, less the same session with a listing alone.
  measure "digests.hash.server.curl" curl -sS --fail -o /dev/null -Q "OPTS HASH SHA-256" \
    -Q "HASH pub/large.bin" "$digest_url/"
  measure "digests.hash.none.curl" curl -sS --fail -o /dev/null "$digest_url/"
}

if has_part tls; then start_tls_server; fi
if has_part sftp || has_part wan; then start_sshd; fi
if has_part digests; then start_digest_server; fi

# ---- a long link: relays in front of sshd and vsftpd ------------------------------------------
# start_relay NAME ARGUMENTS...: sets relay_port to the relay's port.
start_relay() {
  local name="$1"
  shift
  /usr/bin/python3 "$repo/bench/relay.py" --delay-ms "$WAN_DELAY_MS" "$@" >"$work/$name.out" 2>&1 &
  pids+=($!)
  relay_port=""
  for _ in $(seq 100); do
    relay_port="$(awk '/READY/{print $2}' "$work/$name.out" 2>/dev/null)"
    [ -n "$relay_port" ] && break
    sleep 0.05
  done
  [ -n "$relay_port" ] || { echo "the relay $name did not start" >&2; exit 1; }
}

start_wan() {
  start_relay sftp-relay --target "127.0.0.1:$sftp_port"
  wan_sftp_port="$relay_port"
  echo "[127.0.0.1]:$wan_sftp_port $(cut -d' ' -f1-2 "$sftp_dir/keys/host.pub")" >>"$sftp_dir/keys/known_hosts"
  wan_commands="$work/wan-commands.log"
  start_relay ftp-relay --target "127.0.0.1:$vsftpd_port" --ftp --log "$wan_commands"
  wan_ftp_port="$relay_port"
  mkdir -p "$sftp_dir/wsrv" "$sftp_dir/wloc" "$sftp_dir/wdown" "$work/wan/down" "$work/wan/up"
  cp "$work/data/wan.bin" "$sftp_dir/wan.bin"
  cp "$work/data/wan.bin" "$work/wan/up/"
  wan_sftp_client=(sftp -q -b "$sftp_dir/batch" -P "$wan_sftp_port" -i "$sftp_dir/keys/client"
    -o UserKnownHostsFile="$sftp_dir/keys/known_hosts" -o BatchMode=yes root@127.0.0.1)
}
if has_part wan; then start_wan; fi

# ---- the program and its settings -------------------------------------------------------------
cp "$SKYHAUL_BINARY" "$work/program/skyhaul"
# The window part needs the window module, which the program looks for beside itself.
if [ -f "$(dirname "$SKYHAUL_BINARY")/skyhaul-okno.so" ]; then
  cp "$(dirname "$SKYHAUL_BINARY")/skyhaul-okno.so" "$work/program/"
fi
{
  echo "[PROGRAM]"
  echo "IZBRANO=vsftpd_down"
  for server in vsftpd pyftpd; do
    if [ "$server" = vsftpd ]; then port=$vsftpd_port user=anonymous pass=bench@; else
      port=$pyftpd_port user=ftpjob pass=pelmun; fi
    parts=("down:/pub/:$work/down/" "up:/pub/up/:$work/data/" "many:/pub/many/:$work/down/many/"
      "smalldown:/pub/small/:$work/down/small/" "smallup:/pub/up/small/:$work/data/small/")
    if has_part tmpfs; then parts+=("tmpfsdown:/pub/:$tmpfs/down/" "tmpfsup:/pub/up/:$tmpfs/data/"); fi
    for part in "${parts[@]}"; do
      IFS=: read -r name ftpdir localdir <<<"$part"
      printf '\n[%s_%s]\nFTPURL=127.0.0.1:%s\nftpdir=%s\nlocaldir=%s\nuporabnik=%s\ngeslo=%s\n' \
        "$server" "$name" "$port" "$ftpdir" "$localdir" "$user" "$pass"
    done
  done
  if has_part sftp; then
    for part in "down:$sftp_dir/srv/:$sftp_dir/loc/" "up:$sftp_dir/srv/:$sftp_dir/loc/"; do
      IFS=: read -r name ftpdir localdir <<<"$part"
      printf '\n[sftp_%s]\nFTPURL=sftp://127.0.0.1:%s\nftpdir=%s\nlocaldir=%s\nuporabnik=root\nkljuc=%s\nznanigostitelji=%s\n' \
        "$name" "$sftp_port" "$ftpdir" "$localdir" "$sftp_dir/keys/client" "$sftp_dir/keys/known_hosts"
    done
  fi
  if has_part wan; then
    for part in "sftpdown:$sftp_dir/wsrv/:$sftp_dir/wloc/" "sftpup:$sftp_dir/wsrv/:$sftp_dir/wloc/"; do
      IFS=: read -r name ftpdir localdir <<<"$part"
      printf '\n[wan_%s]\nFTPURL=sftp://127.0.0.1:%s\nftpdir=%s\nlocaldir=%s\nuporabnik=root\nkljuc=%s\nznanigostitelji=%s\n' \
        "$name" "$wan_sftp_port" "$ftpdir" "$localdir" "$sftp_dir/keys/client" "$sftp_dir/keys/known_hosts"
    done
    for part in "ftpdown:/pub/:$work/wan/down/" "ftpup:/pub/up/:$work/wan/up/" \
      "smalldown:/pub/small/:$work/down/small/" "smallup:/pub/up/small/:$work/data/small/"; do
      IFS=: read -r name ftpdir localdir <<<"$part"
      printf '\n[wan_%s]\nFTPURL=127.0.0.1:%s\nftpdir=%s\nlocaldir=%s\nuporabnik=anonymous\ngeslo=bench@\n' \
        "$name" "$wan_ftp_port" "$ftpdir" "$localdir"
    done
  fi
  if has_part digests; then
    for mode in on off; do
      for part in "down:/pub/:$digest_local/down/" "up:/pub/up/:$digest_local/data/"; do
        IFS=: read -r name ftpdir localdir <<<"$part"
        printf '\n[digests_%s%s]\nFTPURL=127.0.0.1:%s\nftpdir=%s\nlocaldir=%s\nuporabnik=ftpjob\ngeslo=pelmun\n' \
          "$mode" "$name" "$digest_port" "$ftpdir" "$localdir"
        if [ "$mode" = off ]; then echo "kontrolnevsote=0"; fi
      done
    done
  fi
  if has_part tls; then
    for part in "tlsdown:/pub/:$work/down/" "tlsup:/pub/up/:$work/data/"; do
      IFS=: read -r name ftpdir localdir <<<"$part"
      printf '\n[vsftpd_%s]\nFTPURL=ftpes://127.0.0.1:%s\nftpdir=%s\nlocaldir=%s\nuporabnik=%s\ngeslo=%s\ncertifikat=%s\n' \
        "$name" "$tls_port" "$ftpdir" "$localdir" "$tls_user" "$tls_pass" "$work/tls/ca.pem"
    done
  fi
} >"$work/program/ftpjob.ini"
chmod 600 "$work/program/ftpjob.ini"  # it holds passwords; the program warns otherwise

# ---- measuring --------------------------------------------------------------------------------
samples="$work/samples.tsv"
: >"$samples"

# measure KEY COMMAND...: runs the command and records wall, user, sys and peak RSS (KiB) under
# KEY. A failing command ends the benchmark: its numbers would mean nothing.
measure() {
  local key="$1"
  shift
  # Data the previous run left for the disk would be written back during this one.
  sync
  if ! /usr/bin/python3 "$repo/bench/measure.py" "$work/time" "$@" </dev/null >>"$work/output.log" 2>&1; then
    echo "failed: $key: $*" >&2
    tail -5 "$work/output.log" >&2
    exit 1
  fi
  read -r wall user sys rss <"$work/time"
  printf '%s\t%s\t%s\t%s\t%s\n' "$key" "$wall" "$user" "$sys" "$rss" >>"$samples"
}

# The program, run from the folder where it writes SKYHAUL.log; its lock files go with the
# work folder rather than stay in /tmp.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
console=(env -C "$work/run" SKYHAUL_UI=console "$work/program/skyhaul")
url() {  # url SERVER PATH
  if [ "$1" = vsftpd ]; then echo "ftp://127.0.0.1:$vsftpd_port$2"; else
    echo "ftp://ftpjob:pelmun@127.0.0.1:$pyftpd_port$2"; fi
}
lftp_script() {  # lftp_script SERVER COMMANDS: one session that runs COMMANDS
  local login="-u anonymous,bench@ -p $vsftpd_port"
  [ "$1" = pyftpd ] && login="-u ftpjob,pelmun -p $pyftpd_port"
  echo "set cmd:interactive no; set ftp:ssl-allow no; set ftp:passive-mode yes;" \
    "set xfer:clobber yes; set net:max-retries 1; open $login 127.0.0.1; $2"
}
server_root() { echo "$work/$1"; }

clear_downloads() { rm -f "$work/down/large.bin" "$work/down/one.bin" "$work/down/small/"*.dat; }
clear_uploads() { rm -f "$(server_root "$1")/pub/up/"*.bin "$(server_root "$1")/pub/up/small/"*.dat; }

check_same() {  # check_same A B: a run that moved wrong bytes must not count
  cmp -s "$1" "$2" || { echo "different content: $1 $2" >&2; exit 1; }
}

same_tree() {  # same_tree A B: the same files with the same content
  diff -rq "$1" "$2" >/dev/null || { echo "different files: $1 $2" >&2; exit 1; }
}

large_round() {  # large_round SERVER RUN
  local server="$1" root
  root="$(server_root "$1")"
  clear_downloads
  measure "$server.large.down.skyhaul" "${console[@]}" "${server}_down,large.bin,DOWN"
  check_same "$work/down/large.bin" "$work/data/large.bin"
  clear_downloads
  measure "$server.large.down.curl" curl -sS --fail -o "$work/down/large.bin" "$(url "$server" /pub/large.bin)"
  check_same "$work/down/large.bin" "$work/data/large.bin"
  # The durable reference: curl's copy made sure on the disk, as Skyhaul's is before its rename.
  clear_downloads
  measure "$server.large.down.curlsync" sh -c 'curl -sS --fail -o "$1" "$2" && sync -d "$1"' - \
    "$work/down/large.bin" "$(url "$server" /pub/large.bin)"
  check_same "$work/down/large.bin" "$work/data/large.bin"
  if [ "$server" = vsftpd ]; then  # the disk's own rate, from the page cache
    rm -f "$work/down/dd.bin"
    measure "disk.large.write.dd" dd if="$work/data/large.bin" of="$work/down/dd.bin" bs=1M \
      conv=fdatasync status=none
    rm -f "$work/down/dd.bin"
  fi
  clear_uploads "$server"
  measure "$server.large.up.skyhaul" "${console[@]}" "${server}_up,large.bin,UP"
  check_same "$root/pub/up/large.bin" "$work/data/large.bin"
  clear_uploads "$server"
  measure "$server.large.up.curl" curl -sS --fail -T "$work/data/large.bin" "$(url "$server" /pub/up/large.bin)"
  check_same "$root/pub/up/large.bin" "$work/data/large.bin"
}

small_round() {  # small_round SERVER
  local server="$1" root
  root="$(server_root "$1")"
  clear_downloads
  measure "$server.small.down.skyhaul" "${console[@]}" "${server}_smalldown,*.dat,DOWN"
  same_tree "$work/down/small" "$work/data/small"
  clear_downloads
  measure "$server.small.down.lftp" lftp -c "$(lftp_script "$server" "cd /pub/small; lcd $work/down/small; mget *.dat")"
  same_tree "$work/down/small" "$work/data/small"
  clear_uploads "$server"
  measure "$server.small.up.skyhaul" "${console[@]}" "${server}_smallup,*.dat,UP"
  same_tree "$root/pub/up/small" "$work/data/small"
  clear_uploads "$server"
  measure "$server.small.up.lftp" lftp -c "$(lftp_script "$server" "cd /pub/up/small; lcd $work/data/small; mput *.dat")"
  same_tree "$root/pub/up/small" "$work/data/small"
}

memory_round() {  # the same job with a 1 MiB file, for memory against file size
  clear_downloads
  measure "vsftpd.one.down.skyhaul" "${console[@]}" "vsftpd_down,one.bin,DOWN"
  clear_uploads vsftpd
  measure "vsftpd.one.up.skyhaul" "${console[@]}" "vsftpd_up,one.bin,UP"
}

tmpfs_round() {  # tmpfs_round SERVER: the large file with the local folder on the tmpfs
  local server="$1" root
  root="$(server_root "$1")"
  rm -f "$tmpfs/down/large.bin"
  measure "$server.tmpfs.down.skyhaul" "${console[@]}" "${server}_tmpfsdown,large.bin,DOWN"
  check_same "$tmpfs/down/large.bin" "$tmpfs/data/large.bin"
  rm -f "$tmpfs/down/large.bin"
  measure "$server.tmpfs.down.curl" curl -sS --fail -o "$tmpfs/down/large.bin" "$(url "$server" /pub/large.bin)"
  check_same "$tmpfs/down/large.bin" "$tmpfs/data/large.bin"
  clear_uploads "$server"
  measure "$server.tmpfs.up.skyhaul" "${console[@]}" "${server}_tmpfsup,large.bin,UP"
  check_same "$root/pub/up/large.bin" "$tmpfs/data/large.bin"
  clear_uploads "$server"
  measure "$server.tmpfs.up.curl" curl -sS --fail -T "$tmpfs/data/large.bin" "$(url "$server" /pub/up/large.bin)"
  check_same "$root/pub/up/large.bin" "$tmpfs/data/large.bin"
}

# Whether this build speaks FTPS: one 1 MiB download over it. Until it does, the job fails
# (exit 4) and only curl's FTPS rows are measured.
probe_ftps() {
  local status=0
  clear_downloads
  env -C "$work/run" SKYHAUL_UI=console "$work/program/skyhaul" "vsftpd_tlsdown,one.bin,DOWN" \
    </dev/null >"$work/probe.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    check_same "$work/down/one.bin" "$work/data/one.bin"
    skyhaul_ftps=yes
  else
    echo "== Skyhaul's FTPS probe ended with exit status $status: its FTPS cells are n/a" >&2
    sed 's/^/   /' "$work/probe.log" | head -5 >&2
    skyhaul_ftps=no
  fi
}

tls_round() {  # the large file over FTPS (explicit TLS) against vsftpd
  local root="$work/vsftpd-tls"
  if [ "$skyhaul_ftps" = yes ]; then
    clear_downloads
    measure "vsftpd.tls.down.skyhaul" "${console[@]}" "vsftpd_tlsdown,large.bin,DOWN"
    check_same "$work/down/large.bin" "$work/data/large.bin"
  fi
  clear_downloads
  measure "vsftpd.tls.down.curl" "${curl_tls[@]}" -o "$work/down/large.bin" "$(tls_url /pub/large.bin)"
  check_same "$work/down/large.bin" "$work/data/large.bin"
  if [ "$skyhaul_ftps" = yes ]; then
    rm -f "$root/pub/up/"*.bin
    measure "vsftpd.tls.up.skyhaul" "${console[@]}" "vsftpd_tlsup,large.bin,UP"
    check_same "$root/pub/up/large.bin" "$work/data/large.bin"
  fi
  rm -f "$root/pub/up/"*.bin
  measure "vsftpd.tls.up.curl" "${curl_tls[@]}" -T "$work/data/large.bin" "$(tls_url /pub/up/large.bin)"
  check_same "$root/pub/up/large.bin" "$work/data/large.bin"
}

# ---- resume: 1 GiB cut at 40 % and again at 80 % ----------------------------------------------
# Once, against the test server with the fault that resets the data connection after a number of
# bytes; its record of the commands shows where each attempt took up (REST).
resume_run() {
  local dir size cut status=0
  resume_dir="$(mktemp -d /dev/shm/skyhaul-bench-resume-XXXXXX)"
  dir="$resume_dir"
  mkdir -p "$dir/srv/in" "$dir/loc" "$dir/program" "$dir/run"
  size=$((1024 * 1024 * 1024))
  cut=$((size * 2 / 5))
  head -c "$size" /dev/urandom >"$dir/srv/in/big.bin"
  /usr/bin/python3 "$repo/tests/support/ftp_server.py" --root "$dir/srv" --port 0 \
    --record "$dir/record" --fault "reset-data:RETR:$cut:times=2" >"$dir/server.out" 2>&1 &
  local server_pid=$! port
  pids+=("$server_pid")
  for _ in $(seq 150); do grep -q READY "$dir/server.out" 2>/dev/null && break; sleep 0.1; done
  port="$(awk '/READY/{print $2}' "$dir/server.out")"
  [ -n "$port" ] || { echo "the resume server did not start" >&2; exit 1; }
  cp "$work/program/skyhaul" "$dir/program/"
  printf '[PROGRAM]\nIZBRANO=job\n[job]\nFTPURL=127.0.0.1:%s\nftpdir=in/\nlocaldir=%s/loc/\nuporabnik=ftpjob\ngeslo=pelmun\n' \
    "$port" "$dir" >"$dir/program/ftpjob.ini"
  chmod 600 "$dir/program/ftpjob.ini"
  env -C "$dir/run" SKYHAUL_UI=console "$dir/program/skyhaul" "big.bin,DOWN" </dev/null \
    >"$dir/job.log" 2>&1 || status=$?
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  local intact=no rests
  cmp -s "$dir/loc/big.bin" "$dir/srv/in/big.bin" && intact=yes
  rests="$(sed -n 's/.*REST \([0-9]*\).*/\1/p' "$dir/record" | tr '\n' ' ')"
  resume_line="$(/usr/bin/python3 - "$size" "$cut" "$status" "$intact" $rests <<'PY'
import sys
size, cut, status, intact = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
rests = [int(r) for r in sys.argv[5:]]
starts = [0] + rests                       # where each attempt's data began
ends = [start + cut for start in starts[:-1]] + [size]   # each cut after `cut` bytes of its attempt
moved = sum(end - start for start, end in zip(starts, ends))
again = moved - size
met = "yes" if status == "0" and intact == "yes" and moved <= 1.1 * size else "no"
print(f"| 1 GiB download, data cut after {cut:,} bytes of each of the first two attempts | "
      f"exit {status}, intact: {intact}; REST at {', '.join(f'{r:,}' for r in rests) or 'none'}; "
      f"{moved:,} bytes moved ({again:,} twice) | at most 1.1 GiB moved | {met} |")
PY
)"
  rm -rf "$dir"
  resume_dir=""
}

start_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  display=":$n"
}

window_round() {  # the window against the console view, the same download
  clear_downloads
  measure "vsftpd.large.down.console" "${console[@]}" "vsftpd_down,large.bin,DOWN"
  clear_downloads
  measure "vsftpd.large.down.window" env -C "$work/run" DISPLAY="$display" SKYHAUL_UI=window \
    "$work/program/skyhaul" "vsftpd_down,large.bin,DOWN"
  check_same "$work/down/large.bin" "$work/data/large.bin"
}

both_servers() {  # both_servers ROUND WHAT: RUNS runs of ROUND, each against both servers
  for run in $(seq "$RUNS"); do
    echo "== Run $run of $RUNS: $2" >&2
    "$1" vsftpd
    "$1" pyftpd
  done
}

listing_round() {  # a listing of 230,000 entries to the first transfer
  rm -f "$work/down/many/"*.csv
  measure "vsftpd.listing.first.skyhaul" "$repo/bench/first-transfer.sh" "$work/run" \
    "$work/program/skyhaul" "vsftpd_many,*.csv,DOWN"
}

# ---- wan: the same through the relays --------------------------------------------------------
commands="$work/commands.tsv"
: >"$commands"

# wan_measure KEY COMMAND...: measure, and the commands the FTP control connection carried.
wan_measure() {
  : >"$wan_commands"
  measure "$@"
  sleep 0.2  # the relay notes a command once it passed
  printf '%s\t%s\n' "$1" "$(wc -l <"$wan_commands")" >>"$commands"
}

wan_lftp() {  # wan_lftp COMMANDS: one lftp session through the relay, as lftp's script
  echo "set cmd:interactive no; set ftp:ssl-allow no; set ftp:passive-mode yes;" \
    "set xfer:clobber yes; set net:max-retries 1; open -u anonymous,bench@ -p $wan_ftp_port 127.0.0.1; $1"
}

wan_round() {
  local dir="$sftp_dir" up="$work/vsftpd/pub/up"
  rm -f "$dir/wsrv/"* "$dir/wloc/"*
  cp "$dir/wan.bin" "$dir/wloc/wan.bin"
  measure "wan.sftp.up.skyhaul" "${console[@]}" "wan_sftpup,wan.bin,UP"
  check_same "$dir/wsrv/wan.bin" "$dir/wan.bin"
  rm -f "$dir/wsrv/"*
  echo "put $dir/wan.bin $dir/wsrv/wan.bin" >"$dir/batch"
  measure "wan.sftp.up.sftp" "${wan_sftp_client[@]}"
  check_same "$dir/wsrv/wan.bin" "$dir/wan.bin"
  rm -f "$dir/wloc/"*
  measure "wan.sftp.down.skyhaul" "${console[@]}" "wan_sftpdown,wan.bin,DOWN"
  check_same "$dir/wloc/wan.bin" "$dir/wan.bin"
  rm -f "$dir/wdown/"*
  echo "get $dir/wsrv/wan.bin $dir/wdown/wan.bin" >"$dir/batch"
  measure "wan.sftp.down.sftp" "${wan_sftp_client[@]}"
  check_same "$dir/wdown/wan.bin" "$dir/wan.bin"

  local file="$work/wan/down/wan.bin" url="ftp://127.0.0.1:$wan_ftp_port"
  rm -f "$file"
  wan_measure "wan.ftp.down.skyhaul" "${console[@]}" "wan_ftpdown,wan.bin,DOWN"
  check_same "$file" "$work/data/wan.bin"
  rm -f "$file"
  wan_measure "wan.ftp.down.curl" curl -sS --fail -o "$file" "$url/pub/wan.bin"
  check_same "$file" "$work/data/wan.bin"
  rm -f "$file"
  wan_measure "wan.ftp.down.lftp" lftp -c "$(wan_lftp "cd /pub; lcd $work/wan/down; get wan.bin")"
  check_same "$file" "$work/data/wan.bin"
  rm -f "$file" "$up/wan.bin"
  wan_measure "wan.ftp.up.skyhaul" "${console[@]}" "wan_ftpup,wan.bin,UP"
  check_same "$up/wan.bin" "$work/data/wan.bin"
  rm -f "$up/wan.bin"
  wan_measure "wan.ftp.up.curl" curl -sS --fail -T "$work/data/wan.bin" "$url/pub/up/wan.bin"
  check_same "$up/wan.bin" "$work/data/wan.bin"
  rm -f "$up/wan.bin"
  wan_measure "wan.ftp.up.lftp" lftp -c "$(wan_lftp "cd /pub/up; lcd $work/wan/up; put wan.bin")"
  check_same "$up/wan.bin" "$work/data/wan.bin"
  rm -f "$up/wan.bin"

  clear_downloads
  wan_measure "wan.small.down.skyhaul" "${console[@]}" "wan_smalldown,*.dat,DOWN"
  same_tree "$work/down/small" "$work/data/small"
  clear_downloads
  wan_measure "wan.small.down.lftp" lftp -c "$(wan_lftp "cd /pub/small; lcd $work/down/small; mget *.dat")"
  same_tree "$work/down/small" "$work/data/small"
  clear_uploads vsftpd
  wan_measure "wan.small.up.skyhaul" "${console[@]}" "wan_smallup,*.dat,UP"
  same_tree "$up/small" "$work/data/small"
  clear_uploads vsftpd
  wan_measure "wan.small.up.lftp" lftp -c "$(wan_lftp "cd /pub/up/small; lcd $work/data/small; mput *.dat")"
  same_tree "$up/small" "$work/data/small"
}

load_before="$(uptime)"
if has_part large; then both_servers large_round "large files"; fi
if has_part small; then both_servers small_round "small files"; fi
if has_part memory; then
  for run in $(seq 3); do
    echo "== Run $run of 3: memory with 1 MiB" >&2
    memory_round
  done
fi
if has_part window; then
  start_display
  for run in $(seq "$RUNS"); do
    echo "== Run $run of $RUNS: window and console" >&2
    window_round
  done
fi
if has_part tmpfs; then both_servers tmpfs_round "large files, local folder on tmpfs"; fi
if has_part tls; then
  probe_ftps
  for run in $(seq "$RUNS"); do
    echo "== Run $run of $RUNS: large file over FTPS ($tls_protocol)" >&2
    tls_round
  done
fi
if has_part listing; then
  for run in $(seq 3); do
    echo "== Run $run of 3: 230,000 entries to the first transfer" >&2
    listing_round
  done
fi
if has_part sftp; then
  for run in $(seq "$RUNS"); do
    echo "== Run $run of $RUNS: large file over SFTP" >&2
    sftp_round
  done
fi
if has_part digests; then
  for run in $(seq "$RUNS"); do
    echo "== Run $run of $RUNS: large file with and without the server's digests" >&2
    digests_round
  done
fi
if has_part wan; then
  for run in $(seq "$RUNS"); do
    echo "== Run $run of $RUNS: through a relay of ${WAN_DELAY_MS} ms each way" >&2
    wan_round
  done
fi
resume_line=""
if has_part resume; then
  echo "== Once: 1 GiB download cut twice and resumed" >&2
  resume_run
fi
load_after="$(uptime)"

# ---- the report -------------------------------------------------------------------------------
versions="vsftpd $(vsftpd_version), curl $(curl --version | head -1 | cut -d' ' -f2), lftp $(lftp --version | head -1 | sed 's/.*Version \([^ ]*\).*/\1/'), pyftpdlib $(dpkg-query -W -f='${Version}' python3-pyftpdlib)"
report_options=()
if has_part tls; then
  versions+=", $(openssl version | cut -d' ' -f1-2) ($tls_protocol)"
  [ "$skyhaul_ftps" = yes ] || report_options+=(--no-ftps)
fi
if has_part wan; then report_options+=(--wan "$commands" "$WAN_MIB" "$WAN_DELAY_MS"); fi
table="$(/usr/bin/python3 "$repo/bench/report.py" "${report_options[@]}" "$samples" "$RUNS" "$SMALL_FILES" "$LARGE_MIB")"
echo "$table"
{
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(free -g | awk '/Mem:/{print $2}') GiB, Linux $(uname -r)"
  echo "- Load before: \`$(echo "$load_before" | sed 's/^ *//')\`"
  echo "- Load after: \`$(echo "$load_after" | sed 's/^ *//')\`"
  echo "- Servers and tools: $versions"
  echo "- Runs: $RUNS per measure (memory with 1 MiB: 3), tools alternating run by run; medians"
  echo
  echo "$table"
  echo
  if [ -n "$resume_line" ]; then
    echo "| Resume | Figure | Target | Met |"
    echo "|---|---|---|---|"
    echo "$resume_line"
    echo
  fi
  echo "Measurements made by hand, and what the profiles showed, are in \`bench/NOTES.md\`."
  echo
  echo "## Commands"
  echo
  echo "Skyhaul runs with \`SKYHAUL_UI=console\` (standard error to a file, so no meter) or, for"
  echo "the window, \`SKYHAUL_UI=window\` under Xvfb; \`ftpjob.ini\` has one section per server and"
  echo "case, named at the head of the command. Each run is timed by \`bench/measure.py\` (wall clock,"
  echo "CPU and peak RSS of the process from wait4)."
  echo
  echo '```sh'
  echo "skyhaul 'vsftpd_down,large.bin,DOWN'      # and vsftpd_up,large.bin,UP; pyftpd_... likewise"
  echo "skyhaul 'vsftpd_smalldown,*.dat,DOWN'     # $SMALL_FILES files of 10 KiB"
  echo "skyhaul 'vsftpd_smallup,*.dat,UP'"
  echo "skyhaul 'vsftpd_down,one.bin,DOWN'        # 1 MiB, for memory; and vsftpd_up,one.bin,UP"
  echo "curl -sS --fail -o large.bin ftp://127.0.0.1:PORT/pub/large.bin"
  echo "curl -sS --fail -T large.bin ftp://127.0.0.1:PORT/pub/up/large.bin"
  echo "lftp -c 'set cmd:interactive no; set ftp:ssl-allow no; set ftp:passive-mode yes;"
  echo "  set xfer:clobber yes; set net:max-retries 1; open -u USER,PASS -p PORT 127.0.0.1;"
  echo "  cd /pub/small; lcd DIR; mget *.dat'     # and: cd /pub/up/small; lcd DIR; mput *.dat"
  echo "skyhaul 'vsftpd_tmpfsdown,large.bin,DOWN' # localdir on a tmpfs; and vsftpd_tmpfsup, pyftpd_..."
  echo "skyhaul 'vsftpd_tlsdown,large.bin,DOWN'   # FTPURL=ftpes://127.0.0.1:PORT, certifikat=ca.pem"
  echo "curl -sS --fail --ssl-reqd --cacert ca.pem -o large.bin ftp://USER:PASS@127.0.0.1:PORT/pub/large.bin"
  echo "curl -sS --fail --ssl-reqd --cacert ca.pem -T large.bin ftp://USER:PASS@127.0.0.1:PORT/pub/up/large.bin"
  echo "curl -sS --fail -o large.bin URL && sync -d large.bin   # the durable reference"
  echo "dd if=large.bin of=dd.bin bs=1M conv=fdatasync          # the disk's own rate"
  echo "skyhaul 'sftp_down,large.bin,DOWN'        # FTPURL=sftp://127.0.0.1:PORT, kljuc=..., both folders on /dev/shm"
  echo "sftp -q -b batch -P PORT -i KEY root@127.0.0.1            # batch: get (or put) of the same file"
  echo "skyhaul 'digests_ondown,large.bin,DOWN'   # the test server offering HASH; _offdown has kontrolnevsote=0"
  echo "curl -sS -Q 'OPTS HASH SHA-256' -Q 'HASH pub/large.bin' URL/   # the server's hashing, less the same without -Q"
  echo "bench/relay.py --target 127.0.0.1:PORT --delay-ms $WAN_DELAY_MS [--ftp --log FILE]   # wan: the long link"
  echo "skyhaul 'wan_sftpdown,wan.bin,DOWN'     # wan: FTPURL=sftp://127.0.0.1:RELAY; wan_ftpdown, wan_smalldown likewise"
  echo "curl -sS --fail -o wan.bin ftp://127.0.0.1:RELAY/pub/wan.bin   # and lftp's get, put, mget, mput"
  echo '```'
  echo
  echo "The tmpfs rows are the 256 MiB rows again with the client's local folder (Skyhaul's"
  echo "\`localdir\`, curl's file) on a tmpfs; the servers' folders stay where they were. The FTPS"
  echo "rows run against a second vsftpd: \`ssl_enable=YES\`, \`force_local_logins_ssl=YES\`,"
  echo "\`force_local_data_ssl=YES\`, \`require_ssl_reuse=YES\`, a local user made for the run and"
  echo "chrooted to the server's folder, and a certificate for IP 127.0.0.1 signed by a CA made for"
  echo "the run. Skyhaul's FTPS cells are n/a when a 1 MiB FTPS download of its own fails first."
  echo
  echo "Skyhaul's transfer time is its wall time less the fixed waits of its job: 5 s at the end,"
  echo "plus 0.1 s per downloaded file or 1.1 s per uploaded file."
} >"$RESULTS"
echo "== Written to $RESULTS" >&2
