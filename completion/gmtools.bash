# bash completion for the gmtools programs (caldump, serdemo, busdemo,
# gmsim), in the conventions of bash-completion. The same file is
# installed under each program's name, as bash-completion loads the
# completion of a command from the file of that name.
#
# Options come from the program's own --help, so they never fall behind
# it. Values: --device= the serial devices (by-id names first) and sim,
# sim:FILE; --sim= and sim:FILE meter descriptions (.toml); --gpib= the
# controller forms; caldump's positional words their accepted values.

# The serial devices of this machine, stable names first.
_gmtools_serial_devices()
{
    local device
    for device in /dev/serial/by-id/* /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
        [[ -e $device ]] && printf '%s\n' "$device"
    done
}

# Completes `cur` as PREFIX followed by a meter description file.
_gmtools_descriptions_after()
{
    local prefix=$1 file=${cur#"$1"}
    local IFS=$'\n'
    COMPREPLY=($(compgen -d -S / -- "$file") $(compgen -f -X '!*.toml' -- "$file"))
    COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    compopt -o nospace -o filenames 2>/dev/null
}

# caldump's positional words: com baud parity stop filename1-3 display.
# caldump takes the letters in any case; they are offered in upper case.
_gmtools_caldump_word()
{
    local upper=${cur^^}
    case $1 in
        0) COMPREPLY=($(compgen -W 'COM1 COM2 COM3 COM4' -- "$upper")) ;;
        1) COMPREPLY=($(compgen -W '110 150 300 600 1200 2400 4800 9600' -- "$cur")) ;;
        2) COMPREPLY=($(compgen -W 'N E O' -- "$upper")) ;;
        3) COMPREPLY=($(compgen -W '1 2' -- "$cur")) ;;
        4 | 5 | 6) _filedir ;;
        7) COMPREPLY=($(compgen -W 'Y N' -- "$upper")) ;;
    esac
}

_gmtools()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    case $prev in
        -h | --help | -V | --version | --list-ports)
            return
            ;;
        --device)
            if [[ $cur == sim:* ]]; then
                _gmtools_descriptions_after sim:
            else
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(_gmtools_serial_devices)"$'\n'sim$'\n'sim: -- "$cur"))
                [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == sim: ]] && compopt -o nospace
            fi
            __ltrim_colon_completions "$cur"
            return
            ;;
        --sim)
            # Its file goes only after "=": the word after a bare --sim
            # is a positional word (caldump's com word).
            if $split; then
                _filedir toml
                return
            fi
            ;;
        --gpib)
            if [[ $cur == sim:* ]]; then
                _gmtools_descriptions_after sim:
            else
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(_gmtools_serial_devices | sed 's/^/prologix:/')"$'\n'prologix:tcp:$'\n'sim$'\n'sim: -- "$cur"))
                [[ ${COMPREPLY[0]-} == *: ]] && compopt -o nospace
            fi
            __ltrim_colon_completions "$cur"
            return
            ;;
        --trace | --log | --link)
            _filedir
            return
            ;;
        --line)
            COMPREPLY=($(compgen -W '9600,8N1 9600,7O1 4800,8N1 2400,8N1 1200,8N1' -- "$cur"))
            return
            ;;
        --tcp | --seed | --silent-from | --refuse | --fault)
            return
            ;;
    esac
    $split && return

    # The words before this one that are not options: its place.
    local i place=0 options_ended=false
    for ((i = 1; i < cword; i++)); do
        if ! $options_ended && [[ ${words[i]} == -* ]]; then
            [[ ${words[i]} == -- ]] && options_ended=true
            [[ ${words[i]} == -[hV] || ${words[i]} == --* ]] && continue
        fi
        ((place++))
    done

    if ! $options_ended && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case ${1##*/} in
        caldump) _gmtools_caldump_word "$place" ;;
        gmsim) ((place == 0)) && _filedir toml ;;
    esac
}
complete -F _gmtools caldump serdemo busdemo gmsim gmreport
