# Bash completion for vusk (installed as share/bash-completion/completions/vusk).
#
#   vusk -<Tab>               the options
#   vusk -L/home/me/lo<Tab>   the log as a host path, right after -L
#   vusk -Lc:/hvq/lo<Tab>     the log as a DOS path on a drive that a
#                             VUSK_DRIVE_X variable maps (z: is the root)
#   vusk sm<Tab>              settings names: the *.mac files of HVQ's macro
#                             directory (from HVQ.CFG, found as vusk finds
#                             it) and of the current directory, without
#                             their extension
#   vusk -L lo<Tab>           nothing: the log belongs right after -L

# The argument under the cursor as typed, from its start (bash itself would
# cut it at the ":" of a drive letter).
_vusk_current_argument() {
    local line=${COMP_LINE:0:COMP_POINT}
    printf '%s' "${line##*[[:space:]]}"
}

# The argument before it.
_vusk_previous_argument() {
    local line=${COMP_LINE:0:COMP_POINT}
    line=${line%"${line##*[[:space:]]}"}
    line=${line%"${line##*[![:space:]]}"}
    printf '%s' "${line##*[[:space:]]}"
}

# Host paths that begin with $1, each with prefix $2 in front; directories
# end in "/" so that the next Tab goes on into them.
_vusk_paths() {
    local path
    while IFS= read -r path; do
        [[ -d $path ]] && path+=/
        COMPREPLY+=("$2$path")
    done < <(compgen -f -- "$1")
}

# -Lc:/x or -Lc:\x: the mapped drive's host directory stands in for "c:"
# while the files are listed, and the DOS form is given back with "/".
_vusk_dos_paths() {
    local drive=${1:0:1} rest=${1:2} root
    if [[ ${drive,,} == z ]]; then
        root=
    else
        local variable=VUSK_DRIVE_${drive^^}
        root=${!variable-}
        [[ -n $root ]] || return
        root=${root%/}
    fi
    rest=${rest//\\//}
    [[ $rest == /* ]] || rest=/$rest
    local path
    while IFS= read -r path; do
        [[ -d $path ]] && path+=/
        COMPREPLY+=("-L$drive:${path#"$root"}")
    done < <(compgen -f -- "$root$rest")
}

# The HVQ.CFG that vusk reads: the current directory, the program's own
# directory ($1: the command as typed), then PATH; its name in any case.
_vusk_hvq_cfg() {
    local program directory file
    program=$(type -P -- "$1" 2>/dev/null)
    local -a directories=(.)
    [[ -n $program ]] && directories+=("$(dirname -- "$(readlink -f -- "$program")")")
    local IFS=:
    for directory in $PATH; do directories+=("${directory:-.}"); done
    for directory in "${directories[@]}"; do
        for file in "$directory/HVQ.CFG" "$directory"/[hH][vV][qQ].[cC][fF][gG]; do
            [[ -f $file && -r $file ]] && { printf '%s' "$file"; return; }
        done
    done
}

# The value of "macrodirectory" as vusk takes it: the key from the line's
# first byte, the first word after it, read until both directory keys are
# known; lines end at CR (or LF), 0x1A ends the file.
_vusk_macro_directory_value() {
    local LC_ALL=C line rest word send= macro= key last
    while IFS= read -r line; do
        last=
        [[ $line == *$'\x1a'* ]] && { line=${line%%$'\x1a'*}; last=1; }
        for key in senddirectory macrodirectory; do
            [[ $line == "$key"* ]] || continue
            rest=${line:${#key}}
            rest=${rest#"${rest%%[!$' \t']*}"}
            word=${rest%%[$' \t;']*}
            [[ $word == *\\ ]] || word+=\\
            word=${word:0:67}
            if [[ $key == senddirectory ]]; then send=$word; else macro=$word; fi
        done
        [[ -n $send && -n $macro || -n $last ]] && break
    done < <(tr '\r' '\n' < "$1" 2>/dev/null; echo)
    printf '%s' "$macro"
}

# The root of the drive the current directory is on: the longest
# VUSK_DRIVE_X directory that holds it, else the host root (drive Z:).
_vusk_current_drive_root() {
    local variable root best=/
    for variable in $(compgen -v VUSK_DRIVE_); do
        [[ $variable =~ ^VUSK_DRIVE_[C-Y]$ ]] || continue
        root=${!variable%/}
        [[ -n $root && -d $root ]] || continue
        [[ $PWD == "$root" || $PWD == "$root"/* ]] && ((${#root} > ${#best})) && best=$root
    done
    printf '%s' "$best"
}

# The host directory of a DOS directory: "c:\hvq\mac\" through
# VUSK_DRIVE_C, z: as the host root, a path without a drive from the
# current directory; each name found whatever its case, as vusk finds it.
_vusk_host_directory() {
    local dos=$1 base=$PWD name entry found
    if [[ $(locale charmap 2>/dev/null) == UTF-8 ]]; then
        dos=$(printf '%s' "$dos" | iconv -f CP932 -t UTF-8 2>/dev/null) || return
    fi
    dos=${dos//\\//}
    if [[ $dos =~ ^[a-zA-Z]: ]]; then
        local drive=${dos:0:1}
        if [[ ${drive,,} == z ]]; then
            base=/
        else
            local variable=VUSK_DRIVE_${drive^^}
            base=${!variable-}
            [[ -n $base && -d $base ]] || return
            base=${base%/}
            base=${base:-/}
        fi
        dos=${dos:2}
    else
        base=$(_vusk_current_drive_root)
    fi
    local root=$base
    # "c:mac" and "mac" go on from the current directory when it is on the drive.
    [[ $dos != /* && ( $PWD == "$base" || $PWD == "${base%/}"/* ) ]] && base=$PWD
    local IFS=/
    for name in $dos; do
        case $name in
            "" | .) continue ;;
            ..) [[ $base == "$root" ]] || base=$(dirname -- "$base"); continue ;;
        esac
        found=
        if [[ -d $base/$name ]]; then
            found=$name
        else
            for entry in "$base"/*; do
                entry=${entry##*/}
                [[ ${entry,,} == "${name,,}" && -d $base/$entry ]] && { found=$entry; break; }
            done
        fi
        [[ -n $found ]] || return
        base=${base%/}/$found
    done
    printf '%s' "$base"
}

# Settings names in directory $1 that begin with $2, whatever the case.
_vusk_settings_names() {
    local file name
    for file in "$1"/*.[mM][aA][cC]; do
        [[ -f $file ]] || continue
        name=${file##*/}
        name=${name%.*}
        [[ ${name,,} == "${2,,}"* ]] && printf '%s\n' "$name"
    done
}

_vusk() {
    local current
    current=$(_vusk_current_argument)
    COMPREPLY=()
    # After "-L" and a blank the log would be taken for the settings file:
    # nothing is offered there, so that Tab never completes that mistake.
    [[ $(_vusk_previous_argument) == [-/][lL] ]] && return 0
    if [[ $current == -[lL]* ]]; then
        local log=${current:2}
        if [[ $log =~ ^[a-zA-Z]: ]]; then
            _vusk_dos_paths "$log"
        else
            _vusk_paths "$log" -L
        fi
    elif [[ $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version --cd -h -? -C -L -X' -- "$current")
    elif [[ $current == */* ]]; then
        _vusk_paths "$current" ""
    else
        local config macros=
        config=$(_vusk_hvq_cfg "$1")
        [[ -n $config ]] && macros=$(_vusk_host_directory "$(_vusk_macro_directory_value "$config")")
        mapfile -t COMPREPLY < <({
            _vusk_settings_names . "$current"
            [[ -n $macros ]] && _vusk_settings_names "$macros" "$current"
        } | sort -u)
    fi
    # What bash replaces begins after the last ":" of the argument.
    if [[ $current == *:* && $COMP_WORDBREAKS == *:* ]]; then
        local before_colon=${current%"${current##*:}"}
        COMPREPLY=("${COMPREPLY[@]#"$before_colon"}")
    fi
    [[ ${COMPREPLY[0]-} == */ ]] && compopt -o nospace 2>/dev/null
    return 0
}
complete -F _vusk vusk
