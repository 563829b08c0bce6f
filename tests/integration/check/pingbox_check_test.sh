#!/bin/bash
# pingbox-check against a private Dovecot: the stored account, an account
# given on the command line, and the failures with their exit codes.
#   pingbox_check_test.sh ROOT PINGBOX-CHECK
root=$1
check=$2
set -u
work=$(mktemp -d /tmp/pingbox-check-test.XXXXXX)
chmod 755 "$work"
cleanup() {
    [ -n "${scripted_pid:-}" ] && kill "$scripted_pid" 2>/dev/null
    "$root/scripts/dovecot-server" stop "$work/dovecot" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
expect() { # expect CODE OUTPUT DESCRIPTION -- COMMAND...
    local code=$1 output=$2 what=$3
    shift 4
    local got_output got_code
    got_output=$("$@" 2>"$work/stderr")
    got_code=$?
    if [ "$got_code" -ne "$code" ] || { [ -n "$output" ] && [ "$got_output" != "$output" ]; }; then
        echo "FAIL: $what: exit $got_code (want $code), output '$got_output' (want '$output')" >&2
        sed 's/^/    stderr: /' "$work/stderr" >&2
        failures=$((failures + 1))
    else
        echo "ok: $what"
        passes=$((passes + 1))
    fi
}

# A scripted server runs in the background; its first line is the port.
# (Not a coprocess: bash forgets a coprocess's pid as soon as it ends.)
start_scripted() { # start_scripted MODE: sets port and scripted_pid
    # An earlier run's file must not be read before the new one truncates it.
    rm -f "$work/$1.port"
    python3 "$root/tests/integration/check/scripted_pop.py" "$1" >"$work/$1.port" &
    scripted_pid=$!
    port=""
    for _ in $(seq 200); do
        port=$(head -n 1 "$work/$1.port" 2>/dev/null)
        [ -n "$port" ] && return 0
        sleep 0.05
    done
    echo "FAIL: the scripted server '$1' did not start" >&2
    exit 1
}

eval "$("$root/scripts/dovecot-server" start "$work/dovecot" --user demo:s3cret:4 --oauth)" || exit 1
export PINGBOX_CA_FILE="$CA_FILE" ASAN_OPTIONS=detect_leaks=0
mkdir -p "$work/config" "$work/empty"
python3 "$root/tests/e2e/write_settings.py" "$work/config/Pingbox.ini" \
    Server/Host="localhost:$POP3_PORT" Server/User=demo Server/Pass=s3cret

expect 0 4 "the stored account" -- env XDG_CONFIG_HOME="$work/config" "$check"
expect 2 "" "no stored account" -- env XDG_CONFIG_HOME="$work/empty" "$check"
expect 0 4 "password from the environment, TLS from the first byte" -- \
    env PINGBOX_PASSWORD=s3cret "$check" --server "pop3s://localhost:$POP3S_PORT" --user demo
printf 's3cret\n' >"$work/pass"
expect 0 4 "password from a file" -- \
    "$check" --server "localhost:$POP3_PORT" --user demo --password-file "$work/pass"
expect 2 "" "a password on the command line is refused" -- \
    "$check" --server "localhost:$POP3_PORT" --user demo s3cret
no_echo() { # a usage error names no argument
    if grep -q s3cret "$work/stderr"; then
        echo "FAIL: $1: the usage error shows the argument" >&2
        failures=$((failures + 1))
    fi
}
no_echo "a stray argument"
expect 2 "" "an unknown option is refused" -- "$check" --s3cret
no_echo "an unknown option"
expect 4 "" "a wrong password" -- \
    env PINGBOX_PASSWORD=wrong "$check" --server "localhost:$POP3_PORT" --user demo
# Access tokens from a command; Dovecot checks the token as the password.
for method in xoauth2 oauthbearer; do
    expect 0 4 "$method with a token from a command, over STLS" -- \
        "$check" --server "localhost:$POP3_PORT" --user demo --auth $method \
        --password-command 'printf "s3cret\n"' --verbose
    if grep -q s3cret "$work/stderr"; then
        echo "FAIL: $method: the verbose output shows the token" >&2
        failures=$((failures + 1))
    fi
    expect 4 "" "$method with an expired token" -- \
        "$check" --server "pop3s://localhost:$POP3S_PORT" --user demo --auth $method \
        --password-command 'echo expired'
done
expect 8 "" "a password command that fails" -- \
    "$check" --server "localhost:$POP3_PORT" --user demo --password-command 'echo no >&2; exit 3'
grep -q "^pingbox-check: 1041 .*exit status 3; it said: no)" "$work/stderr" ||
    { echo "FAIL: the command's failure is not reported" >&2; failures=$((failures + 1)); }
expect 8 "" "a password command that prints nothing" -- \
    "$check" --server "localhost:$POP3_PORT" --user demo --password-command true
expect 2 "" "an unknown login method" -- \
    "$check" --server "localhost:$POP3_PORT" --user demo --auth cram-md5 --password-command true
printf '[Server]\nHost=localhost:%s\nUser=demo\nAuth=oauthbearer\nPassCommand=echo s3cret\n' \
    "$POP3_PORT" >"$work/empty/Pingbox.ini"
expect 0 $'4\n4' "Auth= and PassCommand= of the stored account, twice" -- \
    env XDG_CONFIG_HOME="$work/empty" "$check" --checks 2
rm "$work/empty/Pingbox.ini"
expect 7 "" "a certificate nobody trusts" -- \
    env -u PINGBOX_CA_FILE PINGBOX_PASSWORD=s3cret "$check" --server "pop3s://localhost:$POP3S_PORT" --user demo
secret_free() { # secret_free DESCRIPTION: stderr repeats nothing of the server field
    if grep -q S3cretPW "$work/stderr"; then
        echo "FAIL: $1: the error repeats the server field" >&2
        failures=$((failures + 1))
    fi
}
expect 3 "" "user-info in the server field" -- \
    env PINGBOX_PASSWORD=s3cret "$check" --server "pop3://u:S3cretPW@localhost:$POP3_PORT" --user demo
secret_free "user-info in the server field"

# Proxies are named as curl names them for mail; http_proxy is for the web.
expect 0 4 "http_proxy is never used" -- \
    env http_proxy=http://127.0.0.1:1 HTTP_PROXY=http://127.0.0.1:1 PINGBOX_PASSWORD=s3cret \
    "$check" --server "localhost:$POP3_PORT" --user demo
expect 3 "" "a pop3_proxy that is not there" -- \
    env pop3_proxy=socks5://127.0.0.1:1 PINGBOX_PASSWORD=s3cret \
    "$check" --server "localhost:$POP3_PORT" --user demo
expect 0 4 "no_proxy lets the server go direct" -- \
    env all_proxy=socks5h://127.0.0.1:1 no_proxy=example.org,localhost PINGBOX_PASSWORD=s3cret \
    "$check" --server "localhost:$POP3_PORT" --user demo
expect 3 "" "a proxy scheme that is not supported" -- \
    env POP3S_PROXY=socks4://u:S3cretPW@127.0.0.1:1 PINGBOX_PASSWORD=s3cret \
    "$check" --server "pop3s://localhost:$POP3S_PORT" --user demo
secret_free "a proxy scheme that is not supported"
start_scripted connect-proxy
expect 0 4 "through an HTTP CONNECT proxy, TLS checked against the server's name" -- \
    env pop3_proxy="http://127.0.0.1:$port" PINGBOX_PASSWORD=s3cret \
    "$check" --server "localhost:$POP3_PORT" --user demo --timeout 10
wait "$scripted_pid" 2>/dev/null
if [ "$(sed -n 2p "$work/connect-proxy.port")" = "CONNECT localhost:$POP3_PORT HTTP/1.1" ]; then
    echo "ok: the proxy was asked for the server by name"
    passes=$((passes + 1))
else
    echo "FAIL: the proxy was asked for '$(sed -n 2p "$work/connect-proxy.port")'" >&2
    failures=$((failures + 1))
fi

"$root/scripts/dovecot-server" stop "$work/dovecot" >/dev/null
expect 3 "" "a stopped server" -- \
    env PINGBOX_PASSWORD=s3cret "$check" --server "localhost:$POP3_PORT" --user demo

# A reply nobody asked for right after the capability list fails the session
# while its request for a login is still queued: a protocol error, no abort.
start_scripted unasked
expect 6 "" "a reply nobody asked for" -- \
    env PINGBOX_PASSWORD=s3cret "$check" --server "127.0.0.1:$port" --user demo --timeout 10
wait "$scripted_pid" 2>/dev/null

# A server without STLS behind a proxy on this computer: the proxy being
# local says nothing of where the server is, so no login goes out readable.
start_scripted mute-quit
server_pid=$scripted_pid server_port=$port
start_scripted connect-proxy
expect 7 "" "no readable login through a proxy on this computer" -- \
    env pop3_proxy="http://127.0.0.1:$port" PINGBOX_PASSWORD=s3cret \
    "$check" --server "localhost:$server_port" --user demo --timeout 10
kill "$scripted_pid" "$server_pid" 2>/dev/null
wait "$scripted_pid" "$server_pid" 2>/dev/null

# A QUIT that is never answered is waited for no longer than --timeout.
start_scripted mute-quit
started=$(date +%s%N)
expect 0 2 "an unanswered QUIT" -- \
    env PINGBOX_PASSWORD=s3cret "$check" --server "127.0.0.1:$port" --user demo --timeout 1
took=$((($(date +%s%N) - started) / 1000000))
if [ "$took" -gt 2500 ]; then
    echo "FAIL: the unanswered QUIT was waited for $took ms" >&2
    failures=$((failures + 1))
fi
kill "$scripted_pid" 2>/dev/null
wait "$scripted_pid" 2>/dev/null

# The process keeps itself out of core dumps, even where the shell allows them.
start_scripted silent
(ulimit -c unlimited 2>/dev/null; exec env PINGBOX_PASSWORD=s3cret "$check" \
    --server "127.0.0.1:$port" --user demo --timeout 30 >/dev/null 2>&1) &
checker=$!
core=""
for _ in $(seq 200); do
    core=$(awk '/^Max core file size/ {print $5}' "/proc/$checker/limits" 2>/dev/null)
    [ "$core" = 0 ] && break
    sleep 0.05
done
kill "$checker" 2>/dev/null
wait "$checker" 2>/dev/null
kill "$scripted_pid" 2>/dev/null
wait "$scripted_pid" 2>/dev/null
if [ "$core" = 0 ]; then
    echo "ok: no core dumps"
    passes=$((passes + 1))
else
    echo "FAIL: no core dumps: the core size limit is '$core'" >&2
    failures=$((failures + 1))
fi

# A name server that never answers: the check ends within its time limit
# plus one second, however long the resolver would wait. resolv.conf is
# replaced only inside a private mount namespace, which takes root.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    start_scripted blackhole-dns
    printf 'nameserver %s\noptions timeout:30 attempts:5\n' "$port" >"$work/resolv.conf"
    blackholed() { # blackholed SERVER TIMEOUT
        unshare -m sh -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' sh \
            "$work/resolv.conf" env PINGBOX_PASSWORD=s3cret "$check" --server "$1" --user demo \
            --timeout "$2"
    }
    for limit in 1 3; do
        started=$(date +%s%N)
        expect 3 "" "a name server that never answers, --timeout $limit" -- \
            blackholed mail.blackholed.example "$limit"
        took=$((($(date +%s%N) - started) / 1000000))
        echo "   pingbox-check ended after $took ms"
        if [ "$took" -gt $(((limit + 1) * 1000)) ]; then
            echo "FAIL: --timeout $limit took $took ms" >&2
            failures=$((failures + 1))
        fi
    done
    expect 3 "" "a password typed as the server" -- blackholed S3cretPW 1
    secret_free "a password typed as the server"
    kill "$scripted_pid" 2>/dev/null
    wait "$scripted_pid" 2>/dev/null
else
    echo "skipped: the resolver tests need root for a private mount namespace"
fi

echo "$((passes)) passed, $failures failed"
[ "$failures" -eq 0 ]
