# shellcheck shell=bash
# What the desktop tests and the Wayland test share: which SDL line the
# program runs on, and the window system the README says that line opens
# its window through on a Wayland desktop that also runs XWayland. Sourced,
# after harness/shell.sh.

# The SDL line of the running process $1, from the library in its memory:
# 3 where SDL 3 is loaded (sdl2-compat's SDL 2 interface runs on it), 2
# where SDL 2 is itself.
sdl_line() {
    local maps
    maps=$(cat "/proc/$1/maps") || return 1
    if grep -q '/libSDL3[.-]' <<<"$maps"; then
        echo 3
    elif grep -q '/libSDL2[.-]' <<<"$maps"; then
        echo 2
    else
        echo "process $1 has no SDL loaded" >&2
        return 1
    fi
}

# The window system SDL line $1 opens its window through where both X11
# (XWayland) and Wayland are there: SDL 2 tries X11 first, SDL 3 Wayland.
sdl_window_system() {
    case $1 in
    2) echo x11 ;;
    3) echo wayland ;;
    *) echo "no SDL line $1" >&2; return 1 ;;
    esac
}
