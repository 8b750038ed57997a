# y: runs yew and, when it ends by a key, changes to the folder its panel showed.
# Load it in ~/.config/fish/config.fish:  source /usr/share/yew/shell/y.fish
function y --description 'yew, then cd to the folder its panel showed'
    set -l tmp (mktemp (set -q TMPDIR; and echo $TMPDIR; or echo /tmp)/yew-cwd.XXXXXX); or return
    command yew --cwd-file=$tmp $argv
    set -l rc $status
    # The file holds the path without a line end, read whole (newlines in a name included).
    set -l dir (string collect -N < $tmp)
    rm -f -- $tmp
    if test -n "$dir"; and test "$dir" != "$PWD"
        builtin cd -- $dir; or return
    end
    return $rc
end
