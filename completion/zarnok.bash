# bash completion for zarnok: the options of `zarnok --help` and the values they take.

# Completes the words in $1 that start with $cur; a word ending in ":" waits for more, so no
# space goes after it.
_zarnok_words() {
    COMPREPLY+=($(compgen -W "$1" -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace
}

# Completes $cur as PREFIX then a file name (pty:LINK, wav:PATH), or a folder with -d.
_zarnok_prefixed_path() {
    local prefix=$1 kind=${2-} whole=$cur
    cur=${cur#"$prefix"}
    _filedir $kind
    COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    cur=$whole
    # bash puts the reply in place of the text after the last ":" or "=" of the word.
    __ltrim_colon_completions "$cur"
    [[ $COMP_WORDBREAKS == *=* && $prefix == *=* ]] && COMPREPLY=("${COMPREPLY[@]#"$prefix"}")
}

_zarnok() {
    # Every option `zarnok --help` lists; a test fails when one is missing here.
    local options="--com1 --com2 --phonebook --modem-pace --known-hosts --lpt1 --drive --log --sound
                   --ansi --pcjr --esc-delay --no-auto-zmodem --help --version"
    # What stands behind a serial port (SPEC); the names ending in ":" take the rest of the word.
    local lines="modem pty pty: exec: tcp: loopback none"
    # Where the sound goes (MODE).
    local sounds="alsa alsa: bell wav: none"
    local cur prev words cword split
    _init_completion -s -n : || return

    case $prev in
        --com1 | --com2)
            case $cur in
                pty:*) _zarnok_prefixed_path pty: ;;
                exec:*)
                    COMPREPLY=($(compgen -c -P exec: -- "${cur#exec:}"))
                    __ltrim_colon_completions "$cur"
                    ;;
                tcp:*) ;;
                /*) _filedir ;;
                *)
                    _zarnok_words "$lines"
                    __ltrim_colon_completions "$cur"
                    ;;
            esac
            return
            ;;
        --sound)
            case $cur in
                wav:*) _zarnok_prefixed_path wav: ;;
                alsa:*) ;;
                *)
                    _zarnok_words "$sounds"
                    __ltrim_colon_completions "$cur"
                    ;;
            esac
            return
            ;;
        --drive)
            # X=DIR: a drive letter, "=" and a folder.
            [[ $cur == [A-Za-z]=* ]] && _zarnok_prefixed_path "${cur:0:2}" -d
            return
            ;;
        --phonebook | --known-hosts | --log | --lpt1)
            _filedir
            return
            ;;
        --esc-delay)
            # milliseconds: nothing to offer
            return
            ;;
    esac

    [[ $split == true ]] && return
    if [[ $cur == -* || -z $cur ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
} &&
    complete -F _zarnok zarnok
