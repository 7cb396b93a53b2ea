#!/usr/bin/env bash
# Sample media for the stock filters' tests and benchmark, made with FFmpeg's
# command-line tool from its own test sources (nothing is downloaded):
#   scripts/make-media.sh [folder]        default: build/media
# One short clip per file type of the open dialog (AVI, WMV, 3GP, MPG, MP4,
# M4V, MP3, WAV, WMA), the first picture of clip.mp4 as raw BGR24 for pixel
# checks, a 640 x 480 clip for the benchmark, and one clip per codec of older
# files (codec-*: Cinepak, MS Video 1, FFV1, Motion JPEG, Theora, ADPCM, FLAC). Files that exist are kept,
# so running it again costs nothing; each file is written under a temporary
# name first, so an interrupted run leaves no half file behind.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/media}"
mkdir -p "$out"

video="testsrc=size=176x144:rate=25"
tone="sine=frequency=440:sample_rate=44100"

# make NAME FORMAT ARGS... : ffmpeg ARGS into $out/NAME unless it exists.
make() {
  local name="$1" format="$2"
  shift 2
  [[ -s "$out/$name" ]] && return 0
  local tmp="$out/.$name.tmp"
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" -f "$format" "$tmp"
  mv -f "$tmp" "$out/$name"
}

av=(-f lavfi -i "$video" -f lavfi -i "$tone" -t 2)
make clip.mp4 mp4 "${av[@]}" -c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 64k
make clip.avi avi "${av[@]}" -c:v mpeg4 -g 12 -c:a libmp3lame -b:a 64k
make clip.wmv asf "${av[@]}" -c:v wmv2 -g 12 -c:a wmav2 -b:a 64k
make clip.3gp 3gp "${av[@]}" -c:v h263 -g 12 -c:a aac -ar 22050 -ac 1 -b:a 32k
make clip.mpg mpeg "${av[@]}" -c:v mpeg1video -g 12 -c:a mp2 -b:a 128k
make clip.m4v mp4 -f lavfi -i "$video" -t 2 -c:v mpeg4 -g 12
make clip.mp3 mp3 -f lavfi -i "$tone" -t 2 -c:a libmp3lame -b:a 64k
make clip.wav wav -f lavfi -i "$tone" -t 2 -ac 2 -c:a pcm_s16le
make clip.wma asf -f lavfi -i "$tone" -t 2 -c:a wmav2 -b:a 64k
make clip-frame0.bgr rawvideo -i "$out/clip.mp4" -frames:v 1 -pix_fmt bgr24
make bench640.mp4 mp4 -f lavfi -i "testsrc=size=640x480:rate=25" -t 20 -c:v libx264 -preset veryfast \
  -g 50 -pix_fmt yuv420p

# One clip per codec of files from elsewhere, made by FFmpeg's own encoders
# (codec-*.avi / .mkv); a clip whose encoder this FFmpeg lacks is not made.
has_encoders() {
  local name help
  for name in "$@"; do
    help="$(ffmpeg -hide_banner -h "encoder=$name" 2>/dev/null)"
    [[ "$help" == "Encoder $name "* ]] || return 1
  done
}
short=(-f lavfi -i "$video" -f lavfi -i "$tone" -t 1)
has_encoders cinepak adpcm_ms && make codec-cinepak.avi avi "${short[@]}" -c:v cinepak -c:a adpcm_ms -ac 1
has_encoders msvideo1 adpcm_ima_wav &&
  make codec-msvideo1.avi avi "${short[@]}" -c:v msvideo1 -pix_fmt rgb555le -c:a adpcm_ima_wav -ac 1
has_encoders ffv1 && make codec-ffv1.avi avi -f lavfi -i "$video" -t 1 -c:v ffv1
has_encoders mjpeg && make codec-mjpeg.avi avi "${short[@]}" -c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le
has_encoders libtheora flac && make codec-theora.mkv matroska "${short[@]}" -c:v libtheora -c:a flac
has_encoders flac && make codec-flac.avi avi -f lavfi -i "$tone" -t 1 -c:a flac
true
