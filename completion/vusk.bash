# Bash completion for vusk (installed as share/bash-completion/completions/vusk).
#
#   vusk -<Tab>               the options
#   vusk -L/home/me/lo<Tab>   the log as a host path, right after -L
#   vusk -Lc:/hvq/lo<Tab>     the log as a DOS path on a drive that a
#                             VUSK_DRIVE_X variable maps (z: is the root)
#   vusk sm<Tab>              settings names: the *.mac files here, without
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
        local file name
        for file in *.[mM][aA][cC]; do
            [[ -f $file ]] || continue
            name=${file%.*}
            [[ ${name,,} == "${current,,}"* ]] && COMPREPLY+=("$name")
        done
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
