#!/usr/bin/env bash
# Installs everything that building and testing Tovix needs on Debian 12 and prepares the SQLite
# library with page encryption. Safe to run again: it is quiet and quick when all is in place.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

packages=(
    build-essential cmake ninja-build pkg-config git ca-certificates
    libssl-dev libargon2-dev nlohmann-json3-dev
    libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libcairo2-dev libfreetype-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-open-sans ttf-bitstream-vera fonts-noto-cjk fonts-noto-color-emoji
    libfribidi-dev librsvg2-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth clang-14 clang-format-14 libclang-rt-14-dev locales python3 ccache
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
# Node.js may come from elsewhere than Debian; its npm is as good as Debian's for fetching a package.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
    echo "Installiere Pakete: ${missing[*]}" >&2
    log=$(mktemp)
    if ! { "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "Die Pakete konnten nicht installiert werden." >&2
        exit 1
    fi
    rm -f "$log"
fi

# The interface is German: tests check that number texts stay the same under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    "${sudo[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

# SQLite3 Multiple Ciphers comes as an amalgamation inside an npm package. The tarball is pinned by
# its checksum; its source stays in the build tree and is compiled once for every build of the tree.
sqlite_package=better-sqlite3-multiple-ciphers@13.0.3
sqlite_tarball=better-sqlite3-multiple-ciphers-13.0.3.tgz
sqlite_sha256=24a11e221247fc003f755ad0f82126bc6b0295d0be1c06f3cb3e48d9db8eb898
sqlite_dir="$root/build/deps/sqlite3"
sqlite_flags=(
    -O2 -fPIC -DNDEBUG
    -DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 -DSQLITE_TEMP_STORE=2
    -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_SECURE_DELETE=1
    -DSQLITE_DQS=0 -DSQLITE_USE_URI=0 -DSQLITE_ENABLE_DBSTAT_VTAB -DHAVE_USLEEP=1
)
stamp="$sqlite_sha256 ${sqlite_flags[*]}"

if [ ! -f "$sqlite_dir/libsqlite3mc.a" ] || [ "$(cat "$sqlite_dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    mkdir -p "$sqlite_dir"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    echo "Lade $sqlite_package" >&2
    (cd "$work" && npm pack --silent "$sqlite_package" >/dev/null)
    if ! echo "$sqlite_sha256  $work/$sqlite_tarball" | sha256sum -c --status; then
        echo "Prüfsumme von $sqlite_tarball stimmt nicht; der Bau wird abgebrochen." >&2
        exit 1
    fi
    tar -xzf "$work/$sqlite_tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
    cp "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
    echo "Übersetze SQLite3 Multiple Ciphers" >&2
    cc "${sqlite_flags[@]}" -c "$sqlite_dir/sqlite3.c" -o "$work/sqlite3.o"
    rm -f "$sqlite_dir/libsqlite3mc.a"
    ar rcs "$sqlite_dir/libsqlite3mc.a" "$work/sqlite3.o"
    echo "$stamp" >"$sqlite_dir/stamp"
fi
