# Sourced by the end-to-end scripts: `check DESCRIPTION COMMAND...` runs the command,
# prints "ok" or "FAIL" with the description, and a failure sets `fail` for the exit code.
fail=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
