#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: when everything is present it prints nothing and exits at once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # libraries the program links against
  libssl-dev openssl liblog4cxx-dev gsoap libgsoap-dev libcurl4-openssl-dev
  zlib1g-dev libboost-dev libboost-regex-dev libctemplate-dev libqrcodegencpp-dev
  nlohmann-json3-dev libxml2-dev libxml2-utils libzip-dev libicu-dev
  unixodbc-dev unixodbc libsqliteodbc odbc-postgresql odbc-mariadb
  libldap2-dev libpam0g-dev libwxgtk3.2-dev libwxgtk-webview3.2-dev
  # tests
  googletest libgtest-dev libgmock-dev python3 unzip zip systemd
  python3-paramiko python3-cryptography lftp openssh-client curl rclone wget
  # benchmarks (the peer servers are started by the scripts themselves)
  vsftpd
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
