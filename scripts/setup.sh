#!/bin/sh
# Installs the Debian packages the build and the tests need, if any is missing.
# Runs apt-get directly as root, through sudo otherwise.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config zlib1g-dev libsdl2-dev libsdl2-image-dev \
libsdl2-mixer-dev libflac-dev libenet-dev libgl-dev libgl1-mesa-dri libgtest-dev libbenchmark-dev xvfb xauth xdotool xclip gzip zip rhash openssl sox libsox-fmt-base unzip dictzip imagemagick lua5.4 wamerican libnvtt-bin pngcheck libfreetype-dev fonts-dejavu-core tesseract-ocr tesseract-ocr-eng file assimp-utils python3 ffmpeg python3-enet python3-cryptography apitrace apitrace-tracers iproute2 \
clang libclang-rt-14-dev"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing
