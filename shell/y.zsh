# y: runs yew and, when it ends by a key, changes to the folder its panel showed.
# Load it in ~/.zshrc:  source /usr/share/yew/shell/y.zsh
y() {
    local tmp dir rc
    tmp="$(mktemp "${TMPDIR:-/tmp}/yew-cwd.XXXXXX")" || return
    command yew --cwd-file="$tmp" "$@"
    rc=$?
    # The file holds the path without a line end; the x keeps a name's own trailing newlines.
    dir="$(cat -- "$tmp" && printf x)"
    dir="${dir%x}"
    rm -f -- "$tmp"
    if [[ -n "$dir" && "$dir" != "$PWD" ]]; then
        builtin cd -q -- "$dir" || return
    fi
    return "$rc"
}
