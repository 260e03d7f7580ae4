# bash completion for the gmtools programs (caldump, serdemo, busdemo,
# gmsim, gmreport, gmlog), in the conventions of bash-completion. The same file is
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
        # gmlog's values.
        --format)
            if [[ ${words[0]##*/} == gmlog ]]; then
                COMPREPLY=($(compgen -W 'csv tsv jsonl influx' -- "$cur"))
                return
            fi
            ;;
        --unit)
            COMPREPLY=($(compgen -W 'G kG mT T' -- "$cur"))
            return
            ;;
        --range)
            COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 auto' -- "$cur"))
            return
            ;;
        --mode)
            COMPREPLY=($(compgen -W 'dc ac 1 2 3 4' -- "$cur"))
            return
            ;;
        --channels)
            COMPREPLY=($(compgen -W '1 2 3 1,2 1,3 2,3 1,2,3' -- "$cur"))
            return
            ;;
        --interval | --duration | --count | --reconnect | --limit | --to | --meter)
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
        gmlog)
            # A run takes no words; stats, convert, plot and push take logs;
            # db takes init.
            if ((place == 0)); then
                COMPREPLY=($(compgen -W 'stats convert plot push db' -- "$cur"))
            elif ((place == 1)) && [[ " ${words[*]:1:cword-1} " == *" db "* ]]; then
                COMPREPLY=($(compgen -W 'init' -- "$cur"))
            else
                _filedir '@(csv|tsv|jsonl|json|influx|lp)'
            fi
            ;;
    esac
}
# gmreport's commands, and an archive command's own word, from the
# Commands: of its --help.
_gmreport_commands()
{
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z]\{1,\}\).*/\1/p' | sort -u
}

_gmreport_archive_commands()
{
    "$1" --help 2>/dev/null | sed -n 's/^  archive \([a-z]\{1,\}\).*/\1/p'
}

# gmreport: the command first (two words for archive), then that
# command's own options (from "gmreport COMMAND --help"), their values,
# and file names wherever a file goes. Where nothing fits, the files of
# the directory (complete -o default).
_gmreport()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    # The command and the number of operands before this word; an option
    # given without "=" takes the next word as its value.
    local i word command= operands=0 takes_value=false
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if $takes_value; then
            takes_value=false
        elif [[ $word == -o || ($word == --?* && $word != *=* && $word != --help && $word != --version) ]]; then
            takes_value=true
        elif [[ $word == -* ]]; then
            :
        elif [[ -z $command ]]; then
            command=$word
        elif [[ $command == archive ]]; then
            command+=" $word"
        else
            ((operands++))
        fi
    done

    case $prev in
        -h | --help | -V | --version | --tolerance | --wait | --probe | --meter | --channel | --since | --id)
            compopt +o default 2>/dev/null
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'json csv' -- "$cur"))
            return
            ;;
        --view)
            COMPREPLY=($(compgen -W 'deviation overlay' -- "$cur"))
            return
            ;;
        --table)
            COMPREPLY=($(compgen -W 'probe_lin probe_freq chan_freq chan_match chan_rev
                chan_lin1 chan_lin2 chan_lin3 chan_lin4 chan_lin5 chan_lin6 chan_lin7' -- "$cur"))
            return
            ;;
        -o | --output | --plot | --db | --to)
            _filedir
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        if [[ -n $command ]]; then
            COMPREPLY=($(compgen -W '$(_parse_help "$1" "$command --help")' -- "$cur"))
        else
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        fi
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        "")
            COMPREPLY=($(compgen -W "$(_gmreport_commands "$1")" -- "$cur"))
            ;;
        archive)
            COMPREPLY=($(compgen -W "$(_gmreport_archive_commands "$1")" -- "$cur"))
            ;;
        "archive list" | "archive show" | "archive export" | "archive copy" | history)
            compopt +o default 2>/dev/null  # an archive id or nothing: no file
            ;;
        diff)
            ((operands < 2)) && _filedir || compopt +o default 2>/dev/null
            ;;
        *)
            _filedir
            ;;
    esac
}

complete -F _gmtools caldump serdemo busdemo gmsim gmlog
complete -o default -F _gmreport gmreport
