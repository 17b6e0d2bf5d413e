# Sourced by the log's e2e cases, whose chatty engine writes numbered lines tagged "h".

# Whether the engine's lines 0 to $1 - 1 stand in the files given, read one after the other, each
# once, whole and in order; says what it found otherwise.
engine_lines_in_order() {
    local lines=$1
    shift
    cat "$@" | awk -v lines="$lines" '
        $2 == "h" && $3 ~ /^[0-9]+$/ {
            i = $3
            if (i != next_line) { printf "line %d where %d was due\n", i, next_line; bad = 1; exit }
            if (length($4) != 150 + i % 97) { printf "line %d is not whole\n", i; bad = 1; exit }
            next_line++
        }
        END {
            if (!bad && next_line != lines) { printf "%d of %d lines\n", next_line, lines; bad = 1 }
            exit bad
        }' next_line=0
}
