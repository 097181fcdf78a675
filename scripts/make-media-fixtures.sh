#!/usr/bin/env bash
# Makes the media fixtures under tests/data/media once (they are committed): H.264 and
# H.265 elementary streams at 640x360 and 1920x1080, 25 fps, 3 s, a key frame every
# second and no B-frames (as cameras stream), and an 8 kHz G.711 A-law tone.
# Needs the ffmpeg program (Debian package ffmpeg); the build does not run this.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/media"
common=(-hide_banner -loglevel error -y -f lavfi)
for size in 640x360 1920x1080; do
  h=${size#*x}
  ffmpeg "${common[@]}" -i "testsrc2=size=${size}:rate=25:duration=3" -pix_fmt yuv420p \
    -c:v libx264 -preset veryfast -profile:v main -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 -crf 34 \
    -bsf:v h264_mp4toannexb -f h264 "h264_${h}p25.h264"
  ffmpeg "${common[@]}" -i "testsrc2=size=${size}:rate=25:duration=3" -pix_fmt yuv420p \
    -c:v libx265 -preset veryfast -x265-params "bframes=0:keyint=25:min-keyint=25:scenecut=0:log-level=error" \
    -crf 36 -f hevc "h265_${h}p25.h265"
done
# Full-range (JPEG-range) pictures, as many cameras send: left half grey 16, right half 235.
ffmpeg "${common[@]}" -i "color=c=0x101010:size=160x180:rate=25:duration=2" \
  -f lavfi -i "color=c=0xebebeb:size=160x180:rate=25:duration=2" -filter_complex "[0:v][1:v]hstack,format=yuvj420p" \
  -color_range pc -c:v libx264 -preset veryfast -profile:v high -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 -crf 18 \
  -bsf:v h264_mp4toannexb -f h264 h264_full_range_180p25.h264
ffmpeg "${common[@]}" -i "sine=frequency=1000:sample_rate=8000:duration=3" -ac 1 -c:a pcm_alaw -f alaw tone_1khz_8k.alaw
