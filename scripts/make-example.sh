#!/usr/bin/env bash
# Generates examples/vocal.wav, the short spoken "vocal" the README's first command renders:
# phrases several dB apart, breaths of filtered noise between them and plenty of bright "s"
# sounds, mono, 48 kHz. Needs espeak-ng and sox (both installed by scripts/setup.sh).
# The result is committed, so nothing runs this at build time.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=48000
export SOX_OPTS="-R"   # repeatable noise and dither
phrase() { # index gain-dB text
  espeak-ng -v en-us -s 170 -p 45 -w "$work/raw$1.wav" "$3"
  sox "$work/raw$1.wav" -r $rate -c 1 -b 24 "$work/p$1.wav" highpass 70 gain -n "$2" fade q 0.01 0 0.03
}
breath() { # index gain-dB length-s
  sox -n -r $rate -c 1 -b 24 "$work/b$1.wav" synth "$3" pinknoise band 1800 1400 \
      fade q 0.12 "$3" 0.18 gain -n "$2"
}
gap() { sox -n -r $rate -c 1 -b 24 "$work/g$1.wav" trim 0 "$2"; }

phrase 1 -6  "Sing the same sweet song, softly."
breath 1 -30 0.45
phrase 2 -18 "She sells silver shells beside the sea."
gap    1 0.25
phrase 3 -9  "Stars shine, so stay close."
breath 2 -27 0.4
phrase 4 -14 "Sixty sisters sang."
gap    2 0.3

sox "$work/p1.wav" "$work/b1.wav" "$work/p2.wav" "$work/g1.wav" "$work/p3.wav" "$work/b2.wav" \
    "$work/p4.wav" "$work/g2.wav" -b 16 examples/vocal.wav
soxi examples/vocal.wav
