#!/usr/bin/env bash
# The synchronisation benchmark, against the test servers, in four modes. Each makes its own
# shop (PRODUCTS products, each with a 2 KB photo and accented names, every column set) and
# cloud database, and drops them at the end.
#
#   bench/sync/run-bench.sh BUILD_DIR [ROUNDS] [PRODUCTS]
#     Ours against the peer: the console runner (tools/vantrelo-sync --full) and its peer over
#     the bare client libraries (bench_sync_peer), which keeps the same transfer state and
#     sends the same statements in the same batches and local transactions:
#       upload         local estoque -> cloud produtos (insert-or-update of every product)
#       download-new   cloud -> an empty local shop (insert path: lookups, product, stock movement)
#       download-upd   cloud -> the full local shop (update path: lookups, product)
#     First one counting run of each program and direction through relays (statements and
#     exchanges with each server, and a digest of what the run left behind, which must be the
#     same for both), then ROUNDS timed rounds (default 5; PRODUCTS default 5000) alternating
#     the two programs. Prints the median wall times, ours over the peer's per direction (and
#     the median of the ratios within each round), and our peak memory against the
#     selection's raw size. Targets: ratio <= 1.10, memory <= 2 x raw + 50 MB.
#     VANTRELO_BENCH_DIRECTIONS: some of the three only (e.g. "upload"), when looking into one.
#
#   bench/sync/run-bench.sh BUILD_DIR latency [ROUNDS] [PRODUCTS]
#     The runner with its cloud link through a relay that holds every byte back in each
#     direction (bench_sync_delay) for 0, 20 and 75 ms (VANTRELO_BENCH_DELAYS): the full upload,
#     the full download into an empty shop and updating the full shop, ROUNDS times each
#     (default 3; PRODUCTS default 5000), each with the round trips the relay counted; and an
#     upload with nothing to send, whose round trips are the login's and the run's own queries.
#     Goals for the upload: at 20 ms at most 2 x its time without delay + 2 s, at 75 ms 2 x + 6 s.
#
#   bench/sync/run-bench.sh BUILD_DIR scan [PRODUCTS] [RUNS]
#     The upload's selection of changed products (open and fetch through our layer, as the
#     upload runs it) on a shop of PRODUCTS products (default 100000) whose transfer state
#     records every one as sent: nothing changed, then 100 changed, RUNS times each (default
#     10), with the server's plan and counts from isql. Target: under 0.3 s a run.
#     VANTRELO_BENCH_PHOTOS=off: a catalogue without photos (the photos are most of the
#     pages the scan reads).
#     VANTRELO_BENCH_SCAN_SQL: further texts to time the same way, one per line.
#
#   bench/sync/run-bench.sh BUILD_DIR quiet [PRODUCTS]
#     The bytes a download run receives from the cloud (counted in a relay), with the default
#     overlap, in the clear and with TLS: when nothing changed for long, when one product
#     changed a few seconds before the run, and on the next run, whose overlap reads that
#     product again (and does not apply it).
#
# The cloud link is encrypted on both sides (TLS required) unless VANTRELO_BENCH_TLS=off; the
# counting runs go in the clear, so that the relay reads the statements.
# Needs the servers' environment: eval "$(scripts/test-servers.sh env)", and the Firebird
# tools isql-fb, gfix and fbtracemgr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build directory}" && pwd)
mode=ratios
case ${2:-} in latency | scan | quiet) mode=$2; shift ;; esac
case $mode in
ratios) rounds=${2:-5}; products=${3:-5000} ;;
latency) rounds=${2:-3}; products=${3:-5000} ;;
scan) products=${2:-100000}; runs=${3:-10} ;;
quiet) products=${2:-5000} ;;
esac
directions=${VANTRELO_BENCH_DIRECTIONS:-upload download-new download-upd}
# The cloud link of the timed runs: encrypted on both sides unless VANTRELO_BENCH_TLS=off.
tls=require
[ "${VANTRELO_BENCH_TLS:-on}" = off ] && tls=off
: "${VANTRELO_FB_DIR:?run inside the test-server environment}"
isql=${VANTRELO_FB_ISQL:-isql-fb}
gfix=${VANTRELO_FB_GFIX:-gfix}
runner=$build/tools/vantrelo-sync
shop=$build/bench/sync/bench_sync_shop
peer=$build/bench/sync/bench_sync_peer
relay=$build/bench/sync/bench_sync_proxy
delay=$build/bench/sync/bench_sync_delay
for exe in "$runner" "$shop" "$peer" "$relay" "$delay"; do
    [ -x "$exe" ] || { echo "build vantrelo-sync and bench_sync_{shop,peer,proxy,delay} in $build first" >&2; exit 1; }
done

work=$build/bench-sync
full_db=$VANTRELO_FB_DIR/bench_sync_shop.fdb
new_db=$VANTRELO_FB_DIR/bench_sync_new.fdb
export VANTRELO_BENCH_CLOUD_DB=bench_sync_cloud
rm -rf "$work"
mkdir -p "$work/logSic"
cd "$work"  # the runner keeps its log files under the working folder

fb() { echo "${VANTRELO_FB_HOST}/${VANTRELO_FB_PORT}:$1"; }
drop_db() {
    [ -e "$1" ] || return 0
    echo "DROP DATABASE;" | "$isql" -q -user "$VANTRELO_FB_USER" -password "$VANTRELO_FB_PASSWORD" "$(fb "$1")" || rm -f "$1"
}
cleanup() {
    drop_db "$full_db"
    drop_db "$new_db"
    "$shop" drop-cloud || true
}
trap cleanup EXIT

# A local shop: a new database with the fixture's tables, its configuration row and PRODUCTS.
make_shop() {
    drop_db "$1"
    echo "CREATE DATABASE '$(fb "$1")' USER '${VANTRELO_FB_USER}' PASSWORD '${VANTRELO_FB_PASSWORD}' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;" |
        "$isql" -q
    "$isql" -q -user "$VANTRELO_FB_USER" -password "$VANTRELO_FB_PASSWORD" -i "$here/../../tests/fixtures/local_schema.sql" "$(fb "$1")"
    # Throwaway data, as the test MariaDB's: no flush to disk at each commit, which would add
    # the same few milliseconds per statement to both programs (VANTRELO_BENCH_FORCED_WRITES=1
    # keeps the server's default).
    [ "${VANTRELO_BENCH_FORCED_WRITES:-0}" = 1 ] ||
        "$gfix" -write async -user "$VANTRELO_FB_USER" -password "$VANTRELO_FB_PASSWORD" "$(fb "$1")"
    VANTRELO_BENCH_DB=$1 "$shop" local "$2"
}
# The settings file both programs read: the local database (through a relay on another port)
# and the cloud link's encryption (TLS: require or off). The overlap is the default's.
settings() {
    cat >"$work/$3.ini" <<EOF
[local]
server=$VANTRELO_FB_HOST
port=$2
database=$1
user=$VANTRELO_FB_USER
password=$VANTRELO_FB_PASSWORD
[cloud]
tls=${4:-$tls}
EOF
    echo "$work/$3.ini"
}

# Makes the local side ready for one run of a direction; prints the database it uses.
prepare() {
    case $1 in
    upload) db=$full_db; direction=1 ;;
    download-upd) db=$full_db; direction=2 ;;
    download-new) db=$new_db; direction=2; make_shop "$new_db" 0 >/dev/null ;;
    esac
    VANTRELO_BENCH_DB=$db "$shop" direction $direction "${2:-$VANTRELO_MYSQL_PORT}"
    echo "$db"
}

fb_relay_port=$((VANTRELO_FB_PORT + 1000))
my_relay_port=$((VANTRELO_MYSQL_PORT + 1000))

exe_of() { [ "$1" = ours ] && echo "$runner" || echo "$peer"; }

# The product lines a run printed must be one per product.
check_run() {
    local lines
    lines=$(grep -c "Prod\.: " "$1" || true)
    [ "$lines" = "$products" ] || { echo "$2: $lines product lines instead of $products (see $1)" >&2; exit 1; }
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# ---- latency mode ----

# A delaying relay in front of the cloud (delay_port, delay_pid); stop_delay sets trips to the
# round trips it counted. (Not in a command substitution: a subshell cannot wait for the relay,
# whose count would then land late, in the next relay's file.)
start_delay() {
    "$delay" "$VANTRELO_MYSQL_HOST" "$VANTRELO_MYSQL_PORT" "$1" >"$work/delay.out" &
    delay_pid=$!
    until grep -q '^ready' "$work/delay.out" 2>/dev/null; do
        kill -0 "$delay_pid" 2>/dev/null || { echo "bench_sync_delay failed" >&2; exit 1; }
        sleep 0.05
    done
    delay_port=$(awk '/^ready/ {print $2}' "$work/delay.out")
}
stop_delay() {
    kill -TERM "$delay_pid"
    wait "$delay_pid" || true
    trips=$(awk '/^round_trips/ {print $2}' "$work/delay.out")
}

latency_mode() {
    local delays=${VANTRELO_BENCH_DELAYS:-0 20 75} db ini status trips lines full batches
    echo "preparing: $products products, cloud database $VANTRELO_BENCH_CLOUD_DB, local $full_db; cloud link TLS $tls"
    "$shop" cloud
    make_shop "$full_db" "$products"
    # The cloud gets every product once, so that every timed upload updates them all; the
    # peer, which batches as the engine does, says how many commands the batches took.
    db=$(prepare upload)
    "$peer" --settings "$(settings "$db" "$VANTRELO_FB_PORT" warm)" --full >/dev/null 2>"$work/warm.err"
    batches=$(sed -n 's/.*cloud [0-9]* (select \([0-9]*\),.*commands \([0-9]*\),.*/\2 - \1/p' "$work/warm.err")
    batches=$((batches))
    : >"$work/latency.txt"
    for d in $delays; do
        for ((round = 1; round <= rounds; round++)); do
            # idle: an upload right after the full one, with nothing to send
            for what in upload idle download-new download-upd; do
                start_delay "$d"
                full=--full
                if [ $what = idle ]; then db=$(prepare upload "$delay_port"); full=; else db=$(prepare $what "$delay_port"); fi
                ini=$(settings "$db" "$VANTRELO_FB_PORT" latency)
                status=0
                /usr/bin/time -f "%e" -o "$work/time.txt" "$runner" --settings "$ini" $full >"$work/latency-$what.out" 2>&1 ||
                    status=$?
                stop_delay
                [ $status = 0 ] || { echo "$what at $d ms failed ($status): see $work/latency-$what.out" >&2; exit 1; }
                if [ $what = idle ]; then
                    lines=$(grep -c "Prod\.: " "$work/latency-$what.out" || true)
                    [ "$lines" = 0 ] || { echo "the upload with nothing to send sent $lines products" >&2; exit 1; }
                else
                    check_run "$work/latency-$what.out" "$what at $d ms"
                fi
                echo "$what $d $(cat "$work/time.txt") $trips $round" | tee -a "$work/latency.txt"
            done
        done
    done

    echo
    echo "$products products, 2 KB photos, cloud link TLS $tls; median of $rounds rounds (wall time of the whole"
    echo "run); round trips counted in the relay; the upload's statements took $batches batch commands"
    local t0 i0 t rt
    for what in upload idle download-new download-upd; do
        t0=$(awk -v w=$what '$1 == w && $2 == 0 {print $3}' "$work/latency.txt" | median)
        for d in $delays; do
            t=$(awk -v w=$what -v d="$d" '$1 == w && $2 == d {print $3}' "$work/latency.txt" | median)
            rt=$(awk -v w=$what -v d="$d" '$1 == w && $2 == d {print $4}' "$work/latency.txt" | median)
            awk -v w=$what -v d="$d" -v t="$t" -v t0="$t0" -v rt="$rt" 'BEGIN {
                printf "%-13s %3d ms each way: %7.2f s, %4d round trips", w, d, t, rt
                if (t0 != "" && d > 0) printf "; %+.2f s over no delay, the round trips alone %.2f s", t - t0, rt * 2 * d / 1000
                if (w == "upload" && t0 != "" && (d == 20 || d == 75)) {
                    limit = 2 * t0 + (d == 20 ? 2 : 6)
                    printf "; goal <= %.2f s: %s", limit, (t <= limit) ? "met" : "MISSED"
                }
                printf "\n"
            }'
        done
    done
    i0=$(awk '$1 == "idle" {print $4}' "$work/latency.txt" | median)
    rt=$(awk '$1 == "upload" {print $4}' "$work/latency.txt" | median)
    echo "upload round trips: $rt = $batches batches + $i0 of a run with nothing to send (login, its SET NAMES, the"
    echo "cloud clock's query, the quit) + $((rt - batches - i0)) (the server's max_allowed_packet, asked once a session)"
    echo "every run: $work/latency.txt"
}

# ---- scan mode ----

scan_mode() {
    local text
    echo "preparing: $products products, local $full_db"
    make_shop "$full_db" "$products"
    VANTRELO_BENCH_DB=$full_db "$shop" sent
    scan_all() {
        VANTRELO_BENCH_DB=$full_db "$shop" scan "$runs"
        while IFS= read -r text; do
            [ -n "$text" ] || continue
            echo "  as: $text"
            VANTRELO_BENCH_DB=$full_db "$shop" scan "$runs" "$text"
        done <<<"${VANTRELO_BENCH_SCAN_SQL:-}"
    }
    echo "$products products, every one recorded as sent; the upload's selection, nothing changed:"
    scan_all
    echo "the server's plan and counts for it (isql):"
    { echo "SET PLAN ON; SET STATS ON;"; VANTRELO_BENCH_DB=$full_db "$shop" scan-sql; echo ";"; } |
        "$isql" -q -user "$VANTRELO_FB_USER" -password "$VANTRELO_FB_PASSWORD" "$(fb "$full_db")" | grep -v '^$'
    VANTRELO_BENCH_DB=$full_db "$shop" change 100
    echo "100 changed:"
    scan_all
}

# ---- quiet mode ----

# One download into the full shop with the cloud link through the counting relay.
quiet_run() {
    local lines
    "$relay" $my_relay_port "$VANTRELO_MYSQL_HOST" "$VANTRELO_MYSQL_PORT" $([ "$1" = off ] && echo --mysql) >"$work/relay-my.out" &
    local relay_pid=$!
    until grep -q ready "$work/relay-my.out" 2>/dev/null; do sleep 0.05; done
    local db
    db=$(prepare download-upd $my_relay_port)
    "$runner" --settings "$(settings "$db" "$VANTRELO_FB_PORT" quiet "$1")" >"$work/quiet.out" 2>&1 ||
        { echo "the download failed: see $work/quiet.out" >&2; exit 1; }
    kill -TERM $relay_pid
    wait $relay_pid || true
    lines=$(grep -c "Prod\.: " "$work/quiet.out" || true)
    printf "TLS %-8s %-42s %s applied; %s\n" "$1," "$2:" "$lines" "$(sed -n 2p "$work/relay-my.out")"
}

quiet_mode() {
    local db
    echo "preparing: $products products, cloud database $VANTRELO_BENCH_CLOUD_DB, local $full_db"
    "$shop" cloud
    make_shop "$full_db" "$products"
    db=$(prepare upload)
    "$runner" --settings "$(settings "$db" "$VANTRELO_FB_PORT" quiet)" --full >/dev/null
    "$shop" cloud-age 3600  # changed an hour ago
    db=$(prepare download-upd)
    "$runner" --settings "$(settings "$db" "$VANTRELO_FB_PORT" quiet)" --full >/dev/null
    echo "downloads into the shop of $products products, every one applied and recorded; overlap 1 minute (the default);"
    echo "server_bytes is what the run received from the cloud"
    local link code=1
    for link in off require; do
        quiet_run $link "nothing changed"
        VANTRELO_BENCH_DB=$full_db "$shop" cloud-touch $code
        sleep 5
        quiet_run $link "one product changed 5 s before the run"
        quiet_run $link "the next run: the overlap reads it again"
        code=$((code + 1))
    done
}

case $mode in
latency) latency_mode; exit ;;
scan) scan_mode; exit ;;
quiet) quiet_mode; exit ;;
esac

# ---- ratios mode ----

echo "preparing: $products products, cloud database $VANTRELO_BENCH_CLOUD_DB, local $full_db"
"$shop" cloud
make_shop "$full_db" "$products"

# ---- counting run: statements and exchanges through relays, and the results compared ----
start_relays() {
    "$relay" $fb_relay_port "$VANTRELO_FB_HOST" "$VANTRELO_FB_PORT" >"$work/relay-fb.out" &
    fb_relay=$!
    "$relay" $my_relay_port "$VANTRELO_MYSQL_HOST" "$VANTRELO_MYSQL_PORT" --mysql >"$work/relay-my.out" &
    my_relay=$!
    until grep -q ready "$work/relay-fb.out" 2>/dev/null && grep -q ready "$work/relay-my.out" 2>/dev/null; do sleep 0.1; done
}
stop_relays() {
    kill -TERM "$fb_relay" "$my_relay"
    wait "$fb_relay" "$my_relay" || true
}
# The local server's own account of the statements run on one database: a trace session.
start_trace() {
    printf '%s\n' "database = %$(basename "$1")" "{" "enabled = true" "log_statement_finish = true" \
        "log_transactions = true" "log_connections = true" "print_plan = false" "print_perf = false" \
        "max_sql_length = 40" "max_arg_length = 0" "max_arg_count = 0" "time_threshold = 0" "}" >"$work/trace.conf"
    fbtracemgr -se "${VANTRELO_FB_HOST}/${VANTRELO_FB_PORT}:service_mgr" -user "$VANTRELO_FB_USER" \
        -password "$VANTRELO_FB_PASSWORD" -start -name bench_sync -config "$work/trace.conf" >"$work/trace.out" 2>&1 &
    trace=$!
    until grep -aq "Trace session ID" "$work/trace.out" 2>/dev/null; do
        kill -0 "$trace" 2>/dev/null || { echo "fbtracemgr failed: $(cat "$work/trace.out")" >&2; exit 1; }
        sleep 0.1
    done
}
stop_trace() {
    # The server writes its events a little later: wait for the program's detach.
    local attached detached
    for ((i = 0; i < 200; i++)); do
        attached=$(grep -ac ATTACH_DATABASE "$work/trace.out" || true)
        detached=$(grep -ac DETACH_DATABASE "$work/trace.out" || true)
        [ "$attached" -gt 0 ] && [ "$detached" -ge "$attached" ] && break
        sleep 0.1
    done
    kill -TERM "$trace"
    wait "$trace" || true
    awk '
        /EXECUTE_STATEMENT_FINISH/ { statement = 1; next }
        statement && /^-----/ {
            getline
            sub(/^[ \t]+/, "")
            split($0, w, /[ \t(]/)
            kind = index($0, "RDB$") ? "system" : tolower(w[1])
            n[kind]++; total++; statement = 0; next
        }
        /COMMIT_RETAINING/ { retaining++ }
        /COMMIT_TRANSACTION/ { commits++ }
        /START_TRANSACTION/ { starts++ }
        END {
            printf "statements %d (", total
            sep = ""
            for (k in n) { printf "%s%s %d", sep, k, n[k]; sep = ", " }
            printf "); transactions %d, commit retaining %d, commits %d\n", starts, retaining, commits
        }' "$work/trace.out"
}
: >"$work/counts.txt"
case " $directions " in
*" upload "*) ;;
*)  # the downloads need the products in the cloud
    db=$(prepare upload)
    "$peer" --settings "$(settings "$db" "$VANTRELO_FB_PORT" warm)" --full >/dev/null 2>&1 ;;
esac
for what in $directions; do
    if [ $what = download-upd ]; then
        # The first download into the full shop adds the code-and-name rows; both counted
        # runs come after it.
        db=$(prepare $what)
        "$peer" --settings "$(settings "$db" "$VANTRELO_FB_PORT" warm)" --full >/dev/null 2>&1
    fi
    for who in ours peer; do
        db=$(prepare $what $my_relay_port)
        ini=$(settings "$db" $fb_relay_port count off)  # the relay reads the statements
        start_relays
        start_trace "$db"
        status=0
        "$(exe_of $who)" --settings "$ini" --full >"$work/count-$what-$who.out" 2>"$work/count-$what-$who.err" || status=$?
        stop_trace >"$work/traced.txt"
        traced=$(cat "$work/traced.txt")
        stop_relays
        [ $status = 0 ] || { echo "$who $what failed ($status): see $work/count-$what-$who.*" >&2; exit 1; }
        check_run "$work/count-$what-$who.out" "$who $what"
        VANTRELO_BENCH_DB=$db "$shop" digest >"$work/digest-$what-$who.txt"
        {
            echo "$what $who local:  $traced"
            echo "$what $who         $(sed -n 2p "$work/relay-fb.out")"
            echo "$what $who cloud:  $(sed -n 2p "$work/relay-my.out")"
            if [ $who = peer ]; then echo "$what $who ran:    $(grep '^peer statements' "$work/count-$what-$who.err")"; fi
        } | tee -a "$work/counts.txt"
    done
    # Both must leave the same data behind (the times of change aside): the upload's in the
    # cloud, the download's locally.
    if [ $what = upload ]; then
        o=$(awk '{print $11}' "$work/digest-$what-ours.txt"); p=$(awk '{print $11}' "$work/digest-$what-peer.txt")
    else
        o=$(cat "$work/digest-$what-ours.txt"); p=$(cat "$work/digest-$what-peer.txt")
    fi
    if [ "$o" = "$p" ]; then
        echo "$what: both left the same data ($o)"
    else
        echo "$what: the results differ: ours $o, peer $p" >&2
        exit 1
    fi
done
raw_of() { cat "$work"/count-$1-peer.err 2>/dev/null | sed -n 's/.*selection raw \([0-9.]*\) MB.*/\1/p' | head -1; }
raw_upload=$(raw_of upload)
raw_download=$(raw_of 'download-*')

# ---- timed rounds ----
: >"$work/times.txt"
for ((round = 1; round <= rounds; round++)); do
    order="ours peer"
    [ $((round % 2)) = 0 ] && order="peer ours"
    for what in $directions; do
        for who in $order; do
            db=$(prepare $what)
            ini=$(settings "$db" "$VANTRELO_FB_PORT" timed)
            out=$work/run-$what-$who.out
            /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$(exe_of $who)" --settings "$ini" --full >"$out" 2>"$work/run-$what-$who.err" ||
                { echo "$who $what failed: see $out" >&2; exit 1; }
            check_run "$out" "$who $what"
            read -r seconds rss user system <"$work/time.txt"
            echo "$what $who $seconds $rss $user $system $round" | tee -a "$work/times.txt"
        done
    done
done

# ---- the report ----
echo
echo "$products products, 2 KB photos; median of $rounds rounds (wall time of the whole program run)"
for what in $directions; do
    o=$(awk -v w=$what '$1 == w && $2 == "ours" {print $3}' "$work/times.txt" | median)
    p=$(awk -v w=$what '$1 == w && $2 == "peer" {print $3}' "$work/times.txt" | median)
    ocpu=$(awk -v w=$what '$1 == w && $2 == "ours" {print $5 + $6}' "$work/times.txt" | median)
    pcpu=$(awk -v w=$what '$1 == w && $2 == "peer" {print $5 + $6}' "$work/times.txt" | median)
    orss=$(awk -v w=$what '$1 == w && $2 == "ours" {print $4}' "$work/times.txt" | sort -n | tail -1)
    prss=$(awk -v w=$what '$1 == w && $2 == "peer" {print $4}' "$work/times.txt" | sort -n | tail -1)
    raw=$raw_download
    [ $what = upload ] && raw=$raw_upload
    # The machine may be shared: the ratio within each round, ours and the peer run back to back.
    paired=$(awk -v w=$what '$1 == w { t[$7, $2] = $3; r[$7] = 1 } END { for (k in r) print t[k, "ours"] / t[k, "peer"] }' \
        "$work/times.txt" | median)
    awk -v w=$what -v o="$o" -v p="$p" -v paired="$paired" -v ocpu="$ocpu" -v pcpu="$pcpu" -v orss="$orss" -v prss="$prss" -v raw="$raw" 'BEGIN {
        limit = 2 * raw + 50
        printf "%-13s ours %7.2f s  peer %7.2f s  ratio %.3f, within rounds %.3f (target <= 1.10: %s)\n",
               w, o, p, o / p, paired, (o / p <= 1.10) ? "met" : "MISSED"
        printf "%-13s processor time (user + system) ours %.2f s, peer %.2f s\n", "", ocpu, pcpu
        printf "%-13s peak RSS ours %.1f MB, peer %.1f MB; selection raw %.1f MB, limit %.1f MB: %s\n", "", orss / 1024, prss / 1024, raw, limit, (orss / 1024 <= limit) ? "met" : "MISSED"
    }'
done
echo "counts: $work/counts.txt; every run: $work/times.txt"
