# bash completion for norvane: sub-commands, their options, and values where they are fixed.
_norvane() {
  local cur prev words cword
  if declare -F _init_completion > /dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local commands="encrypt decrypt export-age sha1 blowfish table demo help"
  if [ "$cword" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi
  local command=${words[1]}
  case $prev in
    --mode)
      case $command in
        blowfish) mapfile -t COMPREPLY < <(compgen -W "ecb cbc cfb8" -- "$cur") ;;
        *) mapfile -t COMPREPLY < <(compgen -W "ecb cbc cfb ofb" -- "$cur") ;;
      esac
      return
      ;;
    -o | --output | --key-file | --save | -R | --recipients-file | --passphrase-file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --iv | --key | --key-hex | --text | -j | --jobs | -r | --recipient | --work-factor | \
      --expect-sha1)
      return
      ;;
  esac
  local key="--key-file --key"
  local out="-o --output --in-place -f --force -q --quiet"
  local options
  case $command in
    encrypt) options="--mode --iv -a --armor -j --jobs $key $out" ;;
    decrypt) options="-j --jobs --expect-sha1 $key $out" ;;
    export-age) options="-r --recipient -R --recipients-file -p --passphrase --passphrase-file
      --work-factor -a --armor --expect-sha1 -j --jobs $key $out" ;;
    sha1) options="-c --check -b --binary -t --text --tag -z --zero --ignore-missing --quiet
      --status --strict -w --warn -j --jobs --version" ;;
    blowfish)
      if [ "$cword" -eq 2 ]; then
        mapfile -t COMPREPLY < <(compgen -W "encrypt decrypt" -- "$cur")
        return
      fi
      options="--mode --key-hex --iv $key $out"
      ;;
    table) options="--save --checksum -f --force" ;;
    demo) options="--text --mode $key" ;;
    help)
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _norvane norvane
