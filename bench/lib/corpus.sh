# Stand-ins for the shipped payload files, made from files that Debian
# packages put on the machine (sourced by bench/*.sh, not run): a 32-bit PE
# executable of about 400 KB from Wine, Wine's bitmap .fon fonts, English text
# (the licences in common-licenses), German and Italian text (the manual pages
# that apt, dpkg, man-db, passwd and other base packages install under
# /usr/share/man/de and /it). Each failure is one line on standard error and
# ends the calling script.

corpus_fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

# Writes the first SIZE bytes of what the command prints to FILE, and fails
# when there are fewer.
corpus_cut_to() {
  local size=$1 file=$2
  shift 2
  { "$@" || true; } 2>/dev/null | head -c "$size" >"$file" || true
  local got
  got=$(stat -c %s "$file")
  [ "$got" -eq "$size" ] || corpus_fail "only $got of $size bytes for $(basename "$file")"
}

corpus_man_pages() { for page in /usr/share/man/"$1"/man*/*.gz; do [ -e "$page" ] && gzip -dc "$page"; done; }

# Copies to FILE the Wine PE file (i386, "PE\0\0" then machine 0x14c) closest
# to 413,696 bytes, whole, and names it in corpus_pe_source.
corpus_exe() {
  local file size offset distance best=""
  corpus_pe_source=""
  for file in /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll /usr/lib/i386-linux-gnu/wine/i386-windows/*.exe; do
    [ -f "$file" ] || continue
    size=$(stat -c %s "$file")
    [ "$size" -ge 300000 ] && [ "$size" -le 550000 ] || continue
    offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
    [ "$(od -An -tx1 -j"$offset" -N6 "$file" | tr -d ' ')" = "504500004c01" ] || continue
    distance=$(( size > 413696 ? size - 413696 : 413696 - size ))
    if [ -z "$best" ] || [ "$distance" -lt "$best" ]; then best=$distance; corpus_pe_source=$file; fi
  done
  [ -n "$corpus_pe_source" ] || corpus_fail "no 32-bit PE file of about 400 KB from Wine (wine32:i386)"
  cp "$corpus_pe_source" "$1"
}

# Wine's .fon fonts one after another, cut to SIZE bytes in FILE; the number
# of fonts goes to corpus_font_count.
corpus_fonts() {
  local fonts=(/usr/share/wine/fonts/*.fon)
  [ -e "${fonts[0]}" ] || corpus_fail "no .fon fonts under /usr/share/wine/fonts (wine)"
  corpus_font_count=${#fonts[@]}
  corpus_cut_to "$1" "$2" cat "${fonts[@]}"
}

# Text of one language (english, uk, german, italian), cut to SIZE bytes in FILE.
corpus_text() {
  local language=$1 size=$2 file=$3
  case $language in
    english) corpus_cut_to "$size" "$file" cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/GPL-2 ;;
    uk) corpus_cut_to "$size" "$file" cat /usr/share/common-licenses/Apache-2.0 /usr/share/common-licenses/MPL-2.0 /usr/share/common-licenses/GFDL-1.3 ;;
    german) corpus_cut_to "$size" "$file" corpus_man_pages de ;;
    italian) corpus_cut_to "$size" "$file" corpus_man_pages it ;;
    *) corpus_fail "no text for $language" ;;
  esac
}
