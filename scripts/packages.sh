# Sourced by the set-up scripts. ensure_packages installs the Debian packages named in the given
# lists that are not installed yet, and nothing else, so running a script again costs no download;
# qt_source unpacks Debian's own Qt source for the builds of Qt for other systems.
ensure_packages()
{
    local wanted=() missing=() package
    mapfile -t wanted < <(cat "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
    for package in "${wanted[@]}"; do
        if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]]; then
            missing+=("$package")
        fi
    done
    ((${#missing[@]})) || return 0

    local sudo=()
    [[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}

# Unpacks Debian's own Qt source (qt6-base of the given version) into a new folder $1 and prints
# the source folder. It is checked against the archive's signed index as apt fetches it: the
# deb-src lines of the archive this system's own packages come from. Needs root.
qt_source()
{
    local work=$1 version=$2
    if ! apt-get indextargets --format '$(CREATED_BY)' | grep -qx Sources; then
        apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(LABEL)' \
            | awk '$3 == "Debian" { print "deb-src " $1 " " $2 " main" }' | sort -u \
                >/etc/apt/sources.list.d/velmorand-sources.list
        apt-get update -qq </dev/null >&2
    fi
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && apt-get source -qq "qt6-base=$version" </dev/null >&2)
    find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' -print -quit
}
