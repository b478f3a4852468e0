#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libgl-dev fontforge-nox lilypond-fonts fonts-liberation2
          # Page images: TIFF files and PDF pages; the PDF and scan tests read the LilyPond essay.
          libtiff-dev libpoppler-cpp-dev lilypond-doc-pdf poppler-utils
          # The real-window tests run on a virtual X server, find windows by their titles and grab
          # the screen with ImageMagick's import.
          xvfb xauth xdotool imagemagick
          # A window manager frames the main window in the test of where it opens (its title bar
          # and borders count in its rectangle).
          openbox
          # xmllint checks the MusicXML export against the MusicXML schema.
          libxml2-utils
          # expat parses MusicXML (interchange/musicxml).
          libexpat1-dev
          # MuseScore 3 and mido check that the MusicXML export opens and plays (scripts/musescore-check.sh).
          musescore3 python3-mido
          # LilyPond engraves the real-engraving corpus beside MuseScore (tools/omrcorpus).
          lilypond
          # tesseract reads the corpus pages' text as a reference beside ours (scripts/omr-corpus.sh);
          # the program does not use it.
          tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu
          # MIDI files no one here wrote, read beside mido by the MIDI peer test (GPL-3+, read in
          # place); with the small soundfont, which keeps the large one away.
          planetblupi-music-midi timgm6mb-soundfont
          # A compiler cache and a faster linker, used when present (cmake/QvBuildSpeed.cmake).
          ccache mold
          # clang and its runtime build the fuzz targets (scripts/fuzz.sh).
          clang libclang-rt-14-dev
          # liblinear trains the glyph models (tools/trainglyphs, scripts/train-models.sh); the text
          # tree also learns the faces engravers set words in: FreeSerif (MuseScore), C059 (LilyPond).
          liblinear-dev fonts-freefont-ttf fonts-urw-base35
          # The text reader's dictionaries, made at build time (tools/makedictionary): the word lists
          # and the hyphenation patterns that divide their words into syllables.
          wamerican wngerman hyphen-en-us hyphen-de
          # Playback: the synthesizer over FluidSynth with the TimGM6mb SoundFont (above), MIDI ports
          # as ALSA sequencer clients.
          libfluidsynth-dev libasound2-dev
          # Scanning over SANE; the tests scan from SANE's own test backend (sane-utils lists it).
          libsane-dev libsane1 sane-utils
          # callgrind counts the instructions of the benchmarks' marked steps (bench/callgrind.sh).
          valgrind)
# One query for all of them: a package dpkg does not know is left out of its answer (and fails it).
installed=" $( (dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true) |
              awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }') "
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# Other installs may hold the package lock for a while: wait for it.
$sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
