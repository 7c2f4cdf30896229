#!/bin/bash
# A bare Debian 12 machine to a green run: builds a minimal bookworm root with debootstrap
# (minbase, from the archive this machine's apt uses), installs git there, clones the
# repository, and runs what the README says a new user runs: the one prerequisite (make),
# `make run` (the game alone, no GoogleTest), `make test`, then `bash .ci/run` as CI runs it.
# Prints each step's verdict and time. Needs root, debootstrap and the package archive; it
# takes many minutes, so it is not part of .ci/run.
#
# Usage: scripts/fresh-machine.sh [REPOSITORY [BRANCH]]
#   REPOSITORY  a local repository or worktree (default: the one this script is in), or a URL
#   BRANCH      the committed branch to clone (default: the repository's current branch)
#   FRESH_LOGS  where the steps' logs are kept (default: build-fresh/ in the repository this
#               script is in); everything else it makes (the root, its mounts) is removed on exit.
#   MIRROR      the Debian archive (default: the first one in /etc/apt/sources.list*)
#   JOBS        make's parallel jobs in the root (default: all the cores)
#   FRESH_UNTIL run: stop after `make run`; test: after `make test`; default: all of it
set -euo pipefail

# All in one function, read whole before it runs: the script may be edited while it runs.
main() {
    here=$(cd "$(dirname "$0")/.." && pwd)
    repo=${1:-$here}
    if [ -d "$repo" ]; then
        branch=${2:-$(git -C "$repo" rev-parse --abbrev-ref HEAD)}
    else
        branch=${2:-main}
    fi
    logs=${FRESH_LOGS:-$here/build-fresh}

    if [ "$(id -u)" != 0 ]; then
        echo "fresh-machine: needs root (debootstrap, chroot, mount)" >&2
        exit 1
    fi
    if ! command -v debootstrap >/dev/null; then
        echo "fresh-machine: needs debootstrap (apt-get install -y debootstrap)" >&2
        exit 1
    fi

    # The Debian archives this machine's apt uses: the main one, and the security one.
    host_archives() {
        { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
            2>/dev/null || true; } | sed 's/#.*//' | grep -oE '(https?|file)://[^[:space:]]+' | sed 's:/$::' |
            grep -E '/debian(-security)?$' | awk '!seen[$0]++'
    }
    mirror=${MIRROR:-$(host_archives | grep -v -- '-security$' | head -n 1)}
    mirror=${mirror:-http://deb.debian.org/debian}
    security=$(host_archives | grep -- '-security$' | head -n 1 || true)

    work=$(mktemp -d /var/tmp/brevanox-fresh.XXXXXX)
    root=$work/root
    mounts=()
    cleanup() {
        local status=$?
        set +e
        trap '' INT TERM PIPE HUP
        # Whatever still runs inside the root (a test's server, a key agent) would hold its mounts.
        for link in /proc/[0-9]*/root; do
            [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
            pid=${link#/proc/}
            pid=${pid%/root}
            kill -KILL "$pid" 2>/dev/null
        done
        for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
            umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}"
        done
        if findmnt -rn -o TARGET | grep -q "^$work"; then
            echo "fresh-machine: mounts left under $work, not removing it" >&2
            return $status
        fi
        rm -rf "$work"
        echo "fresh-machine: removed $work"
        return $status
    }
    trap cleanup EXIT
    trap 'exit 130' INT TERM

    mkdir -p "$logs"
    logs=$(cd "$logs" && pwd)
    rm -f "$logs"/*.log
    results=()
    failed=0
    started=$SECONDS

    # step NAME LOG COMMAND...: runs it with its output in LOG, prints the verdict and the time.
    step() {
        local name=$1 log=$2
        shift 2
        local t0=$SECONDS
        echo "fresh-machine: $name ..."
        if "$@" >"$log" 2>&1 </dev/null; then
            results+=("PASS  $(printf '%5d' $((SECONDS - t0))) s  $name")
            echo "fresh-machine: PASS $name ($((SECONDS - t0)) s)"
        else
            results+=("FAIL  $(printf '%5d' $((SECONDS - t0))) s  $name (log: $log)")
            echo "fresh-machine: FAIL $name ($((SECONDS - t0)) s); the end of $log:"
            tail -n 30 "$log" | sed 's/^/    /'
            failed=1
            return 1
        fi
    }

    summary() {
        echo
        echo "fresh-machine: $repo ($branch) on a fresh Debian 12 root"
        printf '  %s\n' "${results[@]}"
        echo "  total $((SECONDS - started)) s; logs in $logs"
    }

    # The network as this machine reaches it: a proxy, and the certificate authorities added here
    # (a network that inspects TLS signs with its own) with Node.js told of them as it is here.
    network_env=()
    for variable in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
        [ -z "${!variable:-}" ] || network_env+=("$variable=${!variable}")
    done
    if [ -n "${NODE_EXTRA_CA_CERTS:-}" ]; then
        network_env+=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
    fi
    # JOBS, when given, bounds make's parallel jobs there as here (a machine shared with others).
    [ -z "${JOBS:-}" ] || network_env+=("JOBS=$JOBS")

    # Inside the root, as CI runs: root, no standard input, a plain environment.
    in_root() {
        chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 CI=true \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            "${network_env[@]}" /bin/bash -c "$1"
    }

    # A local repository is cloned from a bare copy of its branch, bound into the root: a worktree's
    # own .git names folders the root does not have.
    origin=$repo
    if [ -d "$repo" ]; then
        git clone -q --bare --single-branch --branch "$branch" "$repo" "$work/origin.git"
        origin=/srv/brevanox.git
    fi

    echo "fresh-machine: $repo ($branch, $(git -C "${work}/origin.git" rev-parse --short HEAD 2>/dev/null || echo remote)), archive $mirror, root $root"
    step "debootstrap --variant=minbase bookworm" "$logs/debootstrap.log" \
        debootstrap --variant=minbase bookworm "$root" "$mirror" || { summary; exit 1; }

    for fs in proc sys dev; do
        case $fs in
            proc) mount -t proc proc "$root/proc" ;;
            sys) mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" ;;
            dev) mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" ;;
        esac
        mounts+=("$root/$fs")
    done
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
        mkdir -p "$root/usr/local/share/ca-certificates"
        cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    fi
    # A Debian 12 system as installed: the release, its updates and its security fixes.
    {
        echo "deb $mirror bookworm main"
        echo "deb $mirror bookworm-updates main"
        [ -z "$security" ] || echo "deb $security bookworm-security main"
    } >"$root/etc/apt/sources.list"
    if [ -d "$work/origin.git" ]; then
        mkdir -p "$root/srv/brevanox.git"
        mount --bind "$work/origin.git" "$root/srv/brevanox.git"
        mount -o remount,bind,ro "$root/srv/brevanox.git"
        mounts+=("$root/srv/brevanox.git")
    fi

    run_steps() {
        step "apt-get install git ca-certificates (the machine as the README finds it)" "$logs/git.log" \
            in_root "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y git ca-certificates &&
                update-ca-certificates" || return
        step "git clone" "$logs/clone.log" \
            in_root "git clone --branch '$branch' '$origin' /root/brevanox" || return
        # The README's prerequisite, as its command says (root here needs no sudo).
        step "apt-get install -y make (the README's one prerequisite)" "$logs/make.log" \
            in_root "DEBIAN_FRONTEND=noninteractive apt-get install -y make &&
                dpkg-query -W -f='\${Status}\n' | grep -c 'install ok installed' >/root/packages-before" || return
        # make run without a display: the game is built and started, and ends saying why it has
        # no window; GoogleTest is not installed for it. Its output is as the README promises:
        # one read of the package lists, no make directory lines.
        step "make run (no display: the game starts and asks for one; no GoogleTest)" "$logs/run.log" \
            in_root "cd /root/brevanox && { make run; echo \"make run: status \$?\"; } >/root/run.out 2>&1;
                cat /root/run.out && grep -q '^Brevanox requires VGA.' /root/run.out &&
                ! dpkg-query -W -f='\${Status}' libgtest-dev 2>/dev/null | grep -q installed &&
                echo 'GoogleTest: not installed' &&
                echo \"package-list reads: \$(grep -c 'apt-get update' /root/run.out)\" &&
                test \"\$(grep -c 'apt-get update' /root/run.out)\" = 1 &&
                echo \"make directory lines: \$(grep -c 'ing directory' /root/run.out)\" &&
                ! grep -q 'ing directory' /root/run.out" || return
        grep -E '^(setup: |package-list reads|make directory lines|make run: status)' "$logs/run.log" |
            sed 's/^/    /'
        # The desktop entry's start: the game's files in its own folder under the home folder.
        step "--data-home makes ~/.local/share/brevanox and keeps the settings file there" \
            "$logs/data-home.log" \
            in_root "cd /root/brevanox && printf 'wait 0.1\\nkey p\\nwait 0.3\\nkey S\\nwait 0.3\\n' >/tmp/save.txt &&
                ./build/brevanox --data-home --script /tmp/save.txt &&
                ls -la /root/.local/share/brevanox && test -f /root/.local/share/brevanox/BREVANOX.PRF &&
                ! test -e BREVANOX.PRF" || return
        step "make run's game on SDL's dummy video driver keeps running for 5 s" "$logs/run-dummy.log" \
            in_root "cd /root/brevanox && SDL_VIDEODRIVER=dummy timeout 5 ./build/brevanox; test \$? = 124" || return
        [ "${FRESH_UNTIL:-}" != run ] || return 0
        step "make test" "$logs/test.log" \
            in_root "cd /root/brevanox && make test && echo && echo 'GoogleTest:' && dpkg-query -W libgtest-dev" || return
        grep -E '^setup: |tests passed|tests failed|^test suite: ' "$logs/test.log" | sed 's/^/    /'
        # What the set-up brought: the packages installed, and every service it left enabled to
        # start with the machine (none is wanted: the tests start their own servers).
        step "what make test installed and enabled" "$logs/installed.log" \
            in_root "echo \"packages installed after git, make: \$(cat /root/packages-before)\";
                echo \"packages installed after make test: \$(dpkg-query -W -f='\${Status}\n' | grep -c 'install ok installed')\";
                echo 'services enabled:'; ls /etc/systemd/system/*.wants/ /etc/rc2.d/ 2>/dev/null | grep -E '^(S[0-9]|.*\.service$)' || echo '    none';
                echo 'PostgreSQL clusters:'; ls /etc/postgresql/ 2>/dev/null || echo '    none'" || return
        sed 's/^/    /' "$logs/installed.log"
        [ "${FRESH_UNTIL:-}" != test ] || return 0
        step "bash .ci/run (CI=true)" "$logs/ci.log" in_root "cd /root/brevanox && bash .ci/run" || return
        grep -E 'tests passed|tests failed|^# (pass|fail)|^fuzz: |^soak: ' "$logs/ci.log" | sed 's/^/    /'
    }
    run_steps || true
    summary
    exit $failed
}

main "$@"
