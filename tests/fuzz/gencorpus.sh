#!/bin/sh
# Remakes the seed corpora of the fuzz harnesses under tests/fuzz/corpus/:
# the program's own writers (seedmaker, from any build that has it) make maps,
# grid-format files, packed messages, key texts, variant-slot properties and
# images; gzip, zip, ImageMagick, nvcompress and sox wrap, convert and make
# them; scripts
# and texts are written here. Seeds stay small: a few per harness, a few kilobytes each.
set -e
cd "$(dirname "$0")"
top=$(cd ../.. && pwd)
maker=""
for b in release sanitize fuzz; do
  [ -x "$top/build/$b/tests/fuzz/seedmaker" ] && { maker="$top/build/$b/tests/fuzz/seedmaker"; break; }
done
[ -n "$maker" ] || { echo "gencorpus.sh: build first (scripts/build.sh release)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf corpus
mkdir -p corpus
"$maker" "$(pwd)/corpus" >/dev/null

# Two of the generated test worlds, as the map harnesses read them.
for w in lit_room pvs_maze; do
  cp "../data/packages/base/$w.ogz" "corpus/mapfileraw/world_$w.ogz"
  gzip -dc "../data/packages/base/$w.ogz" > "corpus/mapfile/world_$w"
done

# Images the writers do not make: JPEG from ImageMagick, DDS from nvcompress.
# The first byte of an image seed picks the extension: dds 0, jpg 3.
convert -size 8x8 gradient:red-blue "$work/g.png"
convert "$work/g.png" -quality 80 "$work/g.jpg"
{ printf '\003'; cat "$work/g.jpg"; } > corpus/image/jpg
convert "$work/g.png" -colorspace gray -compress RLE "$work/grey.tga"
{ printf '\001'; cat "$work/grey.tga"; } > corpus/image/tga_grey_rle
convert "$work/g.png" -type palette BMP3:"$work/pal.bmp"
{ printf '\004'; cat "$work/pal.bmp"; } > corpus/image/bmp_palette
convert "$work/g.png" -type palette "$work/pal.png"
{ printf '\002'; cat "$work/pal.png"; } > corpus/image/png_palette
for bc in bc1 bc1a bc3 bc4 bc5; do
  nvcompress -silent -nomips -"$bc" "$work/g.png" "$work/$bc.dds" >/dev/null
  { printf '\000'; cat "$work/$bc.dds"; } > "corpus/image/dds_$bc"
done
nvcompress -silent -bc3 "$work/g.png" "$work/mips.dds" >/dev/null
{ printf '\000'; cat "$work/mips.dds"; } > corpus/image/dds_mips

# The header check sees the files themselves: the image seeds of the formats
# it checks, without their first byte.
mkdir -p corpus/imageheader
for f in corpus/image/png* corpus/image/jpg corpus/image/tga* corpus/image/bmp*; do
  tail -c +2 "$f" > "corpus/imageheader/${f##*/}"
done

# Gzip files: one member, an empty one, two members.
mkdir -p corpus/gzstream
printf 'line one\nline two\n' | gzip -9 -c > corpus/gzstream/text.gz
printf '' | gzip -c > corpus/gzstream/empty.gz
gzip -1 -c < corpus/mapfile/carved > corpus/gzstream/map.gz
{ printf 'first\n' | gzip -c; printf 'second\n' | gzip -c; } > corpus/gzstream/twomembers.gz

# Zip archives in the layouts the mount rules tell apart, stored and deflated;
# the harness cuts the last byte (plus the 7 bytes before it) for its seeks.
mkdir -p corpus/zip "$work/z/packages/base" "$work/z/packages/textures" "$work/flat" "$work/sub/mymap"
cp corpus/mapfileraw/carved.ogz "$work/z/packages/base/m.ogz"
cp "$work/g.png" "$work/z/packages/textures/g.png"
printf 'maptitle "zip"\n' > "$work/z/packages/base/m.cfg"
cp corpus/mapfileraw/empty.ogz "$work/flat/e.ogz"
printf 'a text\n' > "$work/flat/readme.txt"
cp corpus/mapfileraw/empty.ogz "$work/sub/mymap/s.ogz"
cp "$work/g.png" "$work/sub/mymap/s.png"
plan() { printf '\001\002\003\004\005\006\007\007'; }
(cd "$work/z" && zip -q -X -0 -r "$work/stored.zip" packages)
(cd "$work/z" && zip -q -X -9 -r "$work/deflated.zip" packages)
(cd "$work/flat" && zip -q -X -9 "$work/flat.zip" e.ogz readme.txt)
(cd "$work/sub" && zip -q -X -9 -r "$work/sub.zip" mymap)
for z in stored deflated flat sub; do { cat "$work/$z.zip"; plan; } > "corpus/zip/$z"; done

# Texts for the UTF-8 conversion: the first byte is the output room (0xFF:
# all of it).
# Model files from the fixture generator.
python3 ../models/genmodels.py "$work/models"
mkdir -p corpus/obj corpus/iqm
cp "$work/models/packages/models/iqmbox/iqmbox.iqm" corpus/iqm/box
cp "$work/models/packages/models/iqmfigure/figure.iqm" corpus/iqm/figure
cp "$work/models/packages/models/objbox/tris.obj" corpus/obj/box
# The frame formats: the boxes, and each cut inside its last block.
mkdir -p corpus/md2 corpus/md3
for f in md2 md3; do
  cp "$work/models/packages/models/${f}box/tris.$f" "corpus/$f/box"
  head -c -30 "corpus/$f/box" > "corpus/$f/cut"
done
# md5: the first byte picks mesh (0, 2 smoothed) or an animation (1) read
# onto the harness's own three-joint mesh.
mkdir -p corpus/md5
{ printf '\000'; cat "$work/models/packages/models/walker/walker.md5mesh"; } > corpus/md5/mesh
{ printf '\002'; cat "$work/models/packages/models/walker/walker.md5mesh"; } > corpus/md5/meshsmooth
{ printf '\001'; printf 'MD5Version 10\nnumFrames 2\nnumJoints 3\nframeRate 24\nnumAnimatedComponents 4\nhierarchy {\n'
  printf '\t"a" -1 0 0\n\t"b" 0 56 0\n\t"c" 1 1 3\n}\nbounds {\n\t( -1 -1 0 ) ( 1 1 4 )\n}\nbaseframe {\n'
  printf '\t( 0 0 0 ) ( 0 0 0 )\n\t( 0 0 2 ) ( 0.5 0 0 )\n\t( 0 1 0 ) ( 0 0.5 0 )\n}\n'
  printf 'frame 0 {\n\t0.1 0.2 0.3\n\t0.5\n}\nframe 1 {\n\t0.2 0.1 0.1 0.7\n}\n'; } > corpus/md5/anim
# smd: the first byte picks mesh (0) or an animation (1) read onto the
# harness's own three-bone mesh.
mkdir -p corpus/smd
{ printf '\000'; cat "$work/models/packages/models/smdbox/smdbox.smd"; } > corpus/smd/mesh
{ printf '\001'; cat "$work/models/packages/models/smdbox/idle.smd"; } > corpus/smd/anim2
{ printf '\001'; printf 'version 1\nnodes\n0 "a" -1\n1 "b" 0\n2 "c" 1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\n1 0 0 2 0.5 0 0\n'
  printf 'time 2\n2 0 1 0 0 0.5 0\n1 0 0 3 0 0 0\nend\n'; } > corpus/smd/anim
python3 -c "print('v 0 0 0\\nv 1 0 0\\nv 0 1 0\\n# ' + 'x'*520 + 'v 5 5 5\\nf ' + ' '.join(str(1 + i % 3) for i in range(200)) + ' -1 -2')" > corpus/obj/longline
printf 'v 0 0 0\nv 1 0 0\nvt 0 1\nvn 0 0 1\ng a\nf 1/1/1 2/1 -1//1 0 99 -7\nf 1 2 x 3\n' > corpus/obj/forms

mkdir -p corpus/utf8
printf '\377plain ASCII text\n' > corpus/utf8/ascii
printf '\377\357\273\277Gr\303\274\303\237e, \320\237\321\200\320\270\320\262\320\265\321\202, \305\201\303\263d\305\272\n' > corpus/utf8/letters
printf '\005\303\274\303' > corpus/utf8/cut
printf '\377\200\301\277\340\200\257\355\240\200\364\220\200\200\376\377 \342\202\254\n' > corpus/utf8/broken
printf '\001a\014' > corpus/utf8/colour

# Scripts: the syntax the compiler knows, one topic per seed.
mkdir -p corpus/script
cat > corpus/script/aliases <<'CFG'
alias greet [echo (concat "hello" $arg1)]
greet world
x = 5; y = (+ $x 2)
local a b; a = [nested [block @x]]; b = @@a
CFG
cat > corpus/script/control <<'CFG'
loop i 4 [if (= (mod $i 2) 0) [echo even $i] [echo odd $i]]
n = 0; while [< $n 3] [n = (+ $n 1)]
looplist v "a b [c d] \"e f\"" [result $v]
cond [= 1 2] [echo no] [!= 1 2] [echo yes]
case 2 1 [echo one] 2 [echo two] () [echo other]
CFG
cat > corpus/script/strings <<'CFG'
s = "escapes ^" ^t ^n ^f1 ^^"
echo (format "%1 and %2" (strlen $s) (substr $s 2 3))
echo (strreplace "a-b-c" "-" "+") (strstr "hello" "ll") (escape "q\"")
echo 0x1F 1.5e3 -7 (+f 0.25 1) (divf 1 3) (<< 1 30) (>> -8 1)
// a comment
echo (sortlist "c a b" x y [<s $x $y]) (listlen "1 2 3") (at "x y z" 1)
CFG
cat > corpus/script/files <<'CFG'
writecfg "fuzz.cfg"
exec "fuzz.cfg"
loopfiles f "" cfg [echo $f]
echo (findfile "fuzz.cfg")
CFG
printf 'push x 1 [echo $x]; pushif y (> 2 1) [echo $y]\nresult [macro @(concatword a b)]\n' > corpus/script/macros

# Channel-0 packets: the first byte picks the receivers' life sequences;
# a still player's 16-byte record, the relayed notices and a demo prefix in
# front of one, and a falling record with every long field.
mkdir -p corpus/positions
hexseed() { printf '%s' "$2" | sed 's/../\\x&/g' | xargs -0 printf > "corpus/positions/$1"; }
hexseed still ff04070000a0004001e001907e5a00907e
hexseed notices ff1c0702051d07037204040000a0004001e001907e5a00907e
hexseed falling 0f0403017fffff0fa00000400100907e5a2c01907ec800907e

# The master server's text: the first byte sets the receive sizes; lines the
# link takes, a list reply, a cut line and an overlong one.
mkdir -p corpus/masterlines
printf '\005succreg\nfailreg too many\ncleargbans\naddgban 10.0.0.0/8\nchalauth 3 abc\nsuccauth 3\n' > corpus/masterlines/lines
printf '\100addserver 127.0.0.1 40000\naddserver "play.example.org" 28785 pw\necho no\naddserver [x] 1\naddserver a;b 2\n' > corpus/masterlines/list
printf '\007failreg \t split\r\nsucc' > corpus/masterlines/partial
python3 -c "import sys; sys.stdout.buffer.write(b'\x01' + b'x' * 5000 + b'\nsuccreg\n')" > corpus/masterlines/overlong

# Info queries (first byte odd) and replies to a browser's ping (even).
mkdir -p corpus/inforeplies
printf '\001\007' > corpus/inforeplies/query_ordinary
printf '\001\000\001\377' > corpus/inforeplies/query_players
printf '\001\000\002' > corpus/inforeplies/query_teams
printf '\000c\001\200\350\003\200\004\001' > corpus/inforeplies/reply_cut
printf '\000\201@\342\001\000\003\005\200\004\001\000\200\340\001\010\000havnhall\000Harbour \0143night\000' > corpus/inforeplies/reply_ordinary

# Prefab file contents as they are once inflated: the magic and version 0
# before the packed blocks, one of another version, and one cut short.
mkdir -p corpus/prefab
for s in carved oneleaf rows; do { printf 'OEBR\000\000\000\000'; cat "corpus/cubeblock/$s"; } > "corpus/prefab/$s"; done
{ printf 'OEBR\001\000\000\000'; cat corpus/cubeblock/oneleaf; } > corpus/prefab/version1
head -c 50 corpus/prefab/rows > corpus/prefab/cut

# Message packets from a server: a welcome with players, blocks of two
# clients (one cut short), the greeting with authentication requests, a
# demo's notices with a bot and leaving players, a match's spawns, shots,
# damage, deaths and its end, the objective modes' messages, and another
# editor's edits with a clipboard that claims 2 GiB.
mkdir -p corpus/messages
msgseed() { printf '%s' "$2" | sed 's/../\\x&/g' | xargs -0 printf > "corpus/messages/$1"; }
msgseed welcome 0203010c33616c696365097800676f6f6400000302616c696365006576696c00013d010102ff5e01ff5f32014002676f0c6f640001
msgseed blocks 58011e056869200c3274686572650006036862016f6200202804056e6576657200230c317374696c6c0b206865726500580284070563757400
msgseed info 010080040180d20401646573630c3300686f6d65005d686f6d65005b686f6d6500072d3132333461626364004803610062003a03
msgseed demo 725e00024b010562808200010180c80000626f74006576696c003e01013e010007014b00001f05
msgseed combat 1100035a781900090102030405060e01090780a00080a00080a0008080f38040018040010c01021e05460d01802c011432009c0b0102052818676f6f6400036576696c00fe00250205070080b80b083c640a010300000b000000ff1b00010f0103071303210058011012056464320102001e00000014142815
msgseed modes 410202676f6f64006576696c000a05ff000000004200676f6f64000003044300676f6f64000744010345014d2103094f010003500107035100040101025201015401000580a00080a00080a0005501000601020301040556010202030001000401ff00011010106b00000109015a1010100103ff6c0109026d090aff6e0110101009015a0afe80b400ff6f010002010608700101000203101010090aff
msgseed edits 58015f26012700804006804006804006014080ff008080000000290000000101011000000200020005000000320000000101011000000200020000010100ff39006d696e696d6170636f6c6f7572008130201000380181ffffff7f04789c0300350a

# Demo contents (the harness compresses them; the first byte sets the
# step): a short match of welcome, chat and positions, one of a newer
# version, and one whose second record names channel 7.
mkdir -p corpus/demofile
python3 - corpus/demofile <<'PY'
import struct, sys
def demo(step, records, version=1, protocol=260):
    b = bytes([step]) + b"GLIMMERHAVN_DEMO" + struct.pack("<ii", version, protocol)
    for t, c, d in records:
        b += struct.pack("<iii", t, c, len(d)) + d
    return b
match = [(0, 1, bytes.fromhex("0203016d3100000001")), (40, 1, b"\x22hello\x00"), (40, 0, bytes(16)), (300, 2, b"")]
seeds = {"match": demo(5, match), "newer": demo(5, match, 2), "channel7": demo(8, match[:1] + [(10, 7, b"x")])}
for name, data in seeds.items():
    open(sys.argv[1] + "/" + name, "wb").write(data)
PY

# Sound and music files from sox: the first byte picks sample (even) or
# music (odd), on disk or in a zip (bit 1) and the extension (bits 2-3: none,
# wav, ogg, flac).
mkdir -p corpus/sound
sox -n -r 8000 -c 1 -b 8 "$work/s.wav" synth 0.02 sine 440
sox -n -r 8000 -c 1 "$work/s.ogg" synth 0.05 sine 440
sox -n -r 8000 -c 1 -b 16 "$work/s.flac" synth 0.02 sine 440
{ printf '\004'; cat "$work/s.wav"; } > corpus/sound/wav
{ printf '\006'; cat "$work/s.wav"; } > corpus/sound/wav_zip
{ printf '\010'; cat "$work/s.ogg"; } > corpus/sound/ogg
{ printf '\013'; cat "$work/s.ogg"; } > corpus/sound/ogg_music_zip
{ printf '\014'; cat "$work/s.flac"; } > corpus/sound/flac
{ printf '\000'; cat "$work/s.wav"; } > corpus/sound/noext

# File-channel packets: a map sent in cooperative editing (the first byte's
# bit 0), the same outside it, and a demo.
mkdir -p corpus/filechannel
{ printf '\001\067'; cat corpus/mapfileraw/carved.ogz; } > corpus/filechannel/map
{ printf '\000\067'; cat corpus/mapfileraw/empty.ogz; } > corpus/filechannel/map_refused
{ printf '\000\112'; printf 'GLIMMERHAVN_DEMO\001\000\000\000\004\001\000\000'; } > corpus/filechannel/demo

# The archive commands: mount folder and prefix lines, then the archive.
mkdir -p corpus/zipcommands
{ printf '\n\n'; cat "$work/stored.zip"; } > corpus/zipcommands/plain
{ printf 'packages/base\nmymap/\n'; cat "$work/sub.zip"; } > corpus/zipcommands/mounted
{ printf '\npackages/\n'; cat "$work/deflated.zip"; } > corpus/zipcommands/stripped

# Map and model settings: the shipped ones (first byte 0 a map's, 1 a
# model's) and one that uses map aliases, timers and sounds.
mkdir -p corpus/mapcfg
{ printf '\000'; cat ../../packages/base/havnhall.cfg; } > corpus/mapcfg/havnhall
{ printf '\001'; cat ../../packages/models/inky/iqm.cfg; } > corpus/mapcfg/inky
{ printf '\000'; printf 'maptitle "fuzz"\nlevel_trigger_1 = [echo hit]\nsleep 10 [mapsound a 100 2]\nfog 500; fogcolour 0x102030\n'; } > corpus/mapcfg/aliases

# Texts for the editor: the line and line-count limits, then the file.
mkdir -p corpus/textedit
printf '\000\000first line\nsecond\r\n\nlast without newline' > corpus/textedit/plain
printf '\010\002a line longer than eight\nb\nc\n' > corpus/textedit/limits
printf '\000\000\303\274ber \342\202\254 \377\376\n' > corpus/textedit/utf8

# Lightmap blocks: the first byte picks the version (low 5 bits) and zero
# padding (bit 7), the second the page count; then the block.
mkdir -p corpus/blendmap
# Blend-map blocks: the first byte is the world's scale less 10.
printf '\000\001\000' > corpus/blendmap/solid0
printf '\001\000\001\377\001\040\001\377\001\177' > corpus/blendmap/branch
{ printf '\000\000\000\000\002'; head -c 4096 /dev/zero | tr '\000' '\100'; printf '\001\377\001\377\001\377\001\377\001\377\001\377\001\377\001\377\001\377'; } > corpus/blendmap/tile
{ printf '\000\000\000\000\002'; head -c 100 /dev/zero | tr '\000' '\100'; } > corpus/blendmap/shorttile
printf '\000\002\001' > corpus/blendmap/roottile
printf '\003\000\000\000\000\000\000\003' > corpus/blendmap/deep
printf '\000\000' > corpus/blendmap/branchend
mkdir -p corpus/lightmapblock
printf '\032\000' > corpus/lightmapblock/empty
printf '\232\001\000' > corpus/lightmapblock/plainpage
printf '\232\001\200\005\000\007\000' > corpus/lightmapblock/unlitpage
printf '\232\002\020' > corpus/lightmapblock/alphapages
printf '\232\002\001' > corpus/lightmapblock/bumpedpair
printf '\232\002\021\000' > corpus/lightmapblock/alphabumped_nodir
printf '\232\001\003' > corpus/lightmapblock/badtype
printf '\012\001' > corpus/lightmapblock/v17_short

# PVS blocks: the first byte is the world's scale, the next two the view-cell
# count; then the block.
mkdir -p corpus/pvsblock
printf '\010\002\000\022\000\000\000\011\000\011\000\377\000\000\000\000\000\000\000\000\377\377\000\000\000\000\000\000\017\376\377\000\000\000\000\001\000\000\000\000\000\000\000\001\000\000\000\377\377\377\377\377\377\377\377\000\000\000\000\001\000\000\000\001\000\000\000\377\377\377\377\000\000\000\000\001\000\000\000\377\377\377\377\000\000\000\000\001\000\000\000' > corpus/pvsblock/plain
printf '\010\002\000\023\000\000\200\002\000\000\000\074\000\000\000\377\377\377\377\011\000\012\000\377\000\000\000\000\000\000\000\000\003\377\377\000\000\000\000\000\000\017\376\377\000\000\000\000\001\000\000\000\000\000\000\000\001\000\000\000\377\377\377\377\377\377\377\377\000\000\000\000\001\000\000\000\001\000\000\000\377\377\377\377\000\000\000\000\001\000\000\000\377\377\377\377\000\000\000\000\001\000\000\000' > corpus/pvsblock/water
printf '\010\001\000\023\000\000\200\001\000\000\000\050\000\000\000\023\000\001\376\001\377\377\377\377\377\377\377\377\377\000\000\000\000\000\000\017\377\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' > corpus/pvsblock/nested
printf '\012\001\000\011\000\000\000\011\000\377\000\000\000\000\000\000\000\000\377\000\000\000\000\377\377\377\377\000\000\000\000\377\377\377\377\000\000\000\000\377\377\377\377\000\000\000\000\377\377\377\377' > corpus/pvsblock/onecell
printf '\010\002\000\022\000\000\000\011\000\012\000\377\000\000\000\000\000\000\000\000\377\377\000\000\000\000\000\000\017\376\377\000\000\000\000\001\000\000\000\000\000\000\000\001\000\000\000\377\377\377\377\377\377\377\377\000\000\000\000\001\000\000\000\001\000\000\000\377\377\377\377\000\000\000\000\001\000\000\000\377\377\377\377\000\000\000\000\001\000\000\000' > corpus/pvsblock/badlengths

# Client packets for the server parser, captured from a session of two
# protocol peers (Debian's python3-enet) with the dedicated server.
program=""
for b in release sanitize; do
  [ -x "$top/build/$b/glimmerhavn" ] && { program="$top/build/$b/glimmerhavn"; break; }
done
GLIMMERHAVN_PROGRAM="$program" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore ../net/sessionseeds.py \
  "$(pwd)/corpus/serverparser"

ls corpus/* | head -0
for d in corpus/*; do echo "$d: $(ls "$d" | wc -l) seeds, $(du -sk "$d" | cut -f1) KiB"; done
