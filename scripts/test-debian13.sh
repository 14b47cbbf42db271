#!/usr/bin/env bash
# Runs the test command (scripts/test.sh --this-release) on Debian 13: inside a fresh Debian 13
# root made with debootstrap in build-debian13/, on a copy of this tree. Needs root (debootstrap,
# chroot and mounts); everything it makes stays in build-debian13/, and the mounts are undone on
# any exit. scripts/test.sh runs it beside the machine's own release. With arguments, runs them
# in the copy instead (e.g. `ctest --test-dir build -L sway`): the root and the copy's build are
# kept between runs. VELMORAND_DEBIAN13_COPY names another folder of the root for the copy (the
# default is /src), so that two runs at once each have their own.
set -euo pipefail
cd "$(dirname "$0")/.."
(($#)) || set -- bash scripts/test.sh --this-release
source scripts/packages.sh
ensure_packages scripts/packages/debian13.txt

release=trixie
work=$PWD/build-debian13
root=$work/root

# The machine's own Debian mirror, as its apt sources name it: the archive that serves its own
# release also serves the next one.
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(LABEL)' \
    | awk -v release="$host_release" '$2 == release && $3 == "Debian" { print $1; exit }')
if [[ -z "$mirror" ]]; then
    echo "test-debian13: no Debian archive for '$host_release' in this machine's apt sources" >&2
    exit 1
fi

mounts=()
unmount_all()
{
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    mounts=()
}
trap unmount_all EXIT
bind()
{
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    mounts+=("$root$1")
}

started=$SECONDS
if [[ ! -x "$root/usr/bin/apt-get" ]]; then
    rm -rf "$root"
    mkdir -p "$work"
    echo "Making a Debian 13 root with debootstrap"
    debootstrap --variant=minbase "$release" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 \
        || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    echo "debootstrap took $((SECONDS - started)) s"
    # A root made for the tests and thrown away with them: dpkg need not wait for each file to
    # reach the disk, and nobody reads its manual pages' index.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/velmorand-tests"
    echo "man-db man-db/auto-update boolean false" | chroot "$root" debconf-set-selections
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The tree as it stands, without any build: tracked files and new ones that git does not ignore,
# and the repository, which fault planting reads the tree's file list from.
copy=${VELMORAND_DEBIAN13_COPY:-/src}
if [[ ! $copy =~ ^/[a-z0-9-]+$ ]]; then
    echo "test-debian13: VELMORAND_DEBIAN13_COPY must be a folder at the root, such as /src-2" >&2
    exit 2
fi
mkdir -p "$root$copy"
find "$root$copy" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
{ git ls-files -z --cached --others --exclude-standard; printf '.git\0'; } \
    | tar --null --files-from=- --create --file=- | tar --extract --file=- --directory="$root$copy"

bind /dev
bind /dev/pts
bind /dev/shm
bind /sys
bind /proc
# Its own process ids and its own /proc over the bound one: the session fixture sweeps sessions
# it finds abandoned, and the host's live ones would look abandoned from inside.
unshare --pid --fork --mount-proc="$root/proc" \
    chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd "$0" && exec "$@"' "$copy" "$@"
