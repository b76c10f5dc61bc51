#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Brunvelt needs.
# Idempotent: prints nothing and changes nothing when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libsqlcipher-dev sqlcipher nettle-dev
    libcurl4-openssl-dev zlib1g-dev libssl-dev libicu-dev
    poppler-utils qpdf
    libreoffice-writer-nogui
    iso-codes python3 python3-aiosmtpd openssl
    libxml2-utils locales libc-l10n
    libbenchmark-dev
    e2fsprogs mount  # a file system without birth times for the folder walk's tests
    xvfb xauth libxtst6 fonts-dejavu-core fonts-liberation fonts-urw-base35 qt6-qpa-plugins qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# The number tests run under a Dutch locale, where the decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^nl_NL\.utf-\?8$'; then
    if [ -f /etc/locale.gen ]; then
        as_root sed -i 's/^# *nl_NL.UTF-8 UTF-8/nl_NL.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^nl_NL.UTF-8 UTF-8' /etc/locale.gen || echo 'nl_NL.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
        as_root locale-gen >/dev/null
    fi
fi
