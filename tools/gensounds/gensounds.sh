#!/bin/sh
# Generates the game's sounds with sox (Debian packages sox, libsox-fmt-base)
# and the table that registers them:
#   packages/sounds/game/*.wav   22050 Hz mono 16-bit PCM, made from sox's
#                                own generators and effects
#   data/sounds.cfg              one `registersound` per game sound, in the
#                                order of the game's sound numbers
#   packages/sounds/ambient/*.wav  map sounds for sound entities (the torch)
# The game plays its sounds by number, so the order of the table below is the
# numbering: line N registers game sound N. Every sound is built from tones
# and noise (no recordings); voices are buzzes shaped like a voice.
#
# Usage: gensounds.sh [root]   (root: where data/ and packages/ go; the
# source tree by default). sox runs in its repeatable mode (-R: fixed seeds
# for noise) without dither (-D), and WAV files carry no dates, so every run
# writes the same bytes.
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
root=${1:-$src}
out="$root/packages/sounds/game"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$root/data"

sx() { sox -R -D -V1 "$@"; }
fmt="-r 22050 -c 1 -b 16"

# part NAME SYNTH-AND-EFFECTS...: one piece made from nothing.
part() { n=$1; shift; sx -n $fmt "$work/$n.wav" synth "$@"; }
# join NAME PIECES...: the pieces one after the other.
join() { n=$1; shift; for p; do set -- "$@" "$work/$p.wav"; shift; done; sx "$@" "$work/$n.wav"; }
# mixed NAME PIECES...: the pieces played together.
mixed() { n=$1; shift; for p; do set -- "$@" "$work/$p.wav"; shift; done; sx -m "$@" "$work/$n.wav"; }
# mul A B: the product, as sox reads numbers.
mul() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%g", a * b }'; }
# gap NAME SECONDS: silence.
gap() { sx -n $fmt "$work/$1.wav" trim 0 "$2"; }
# note NAME HZ SECONDS [WAVE]: a struck tone that dies away.
note() { part "$1" "$3" "${4:-sine}" "$2" "${4:-sine}" mix "$(mul "$2" 2)" fade l 0.005 "$3" "$3"; }
# voice NAME FROM-HZ TO-HZ SECONDS BRIGHTNESS-HZ: a cry, a buzz gliding in
# pitch through a vowel-like band, rough at its start.
voice() {
    part "$1" "$4" sawtooth "$2:$3" sawtooth mix "$(mul "$2" 1.5):$(mul "$3" 1.5)" \
        tremolo 23 35 overdrive 8 lowpass "$5" highpass 120 fade q 0.02 "$4" "$(mul "$4" 0.5)"
}

# Every game sound: "number name volume" then the recipe that leaves
# $work/<name>.wav. The volume is `registersound`'s (255 full).
table="$work/table"
: >"$table"
sound() { echo "$1 $2 $3" >>"$table"; }

sound 0 jump 130
part jump 0.18 sine 180:520 sine mix 360:1040 fade q 0.01 0.18 0.1
sound 1 land 150
part land_a 0.22 brownnoise lowpass 320 fade l 0 0.22 0.22
part land_b 0.22 sine 90:50 fade l 0 0.22 0.22
mixed land land_a land_b
sound 2 rifle 200
part rifle_a 0.06 whitenoise highpass 900 fade l 0 0.06 0.06
part rifle_b 1.1 pinknoise lowpass 2400 fade l 0 1.1 1.1 echo 0.8 0.6 90 0.35 180 0.2
join rifle rifle_a rifle_b
sound 3 punch 170
part punch 0.14 brownnoise sine mix 110:60 lowpass 900 fade l 0 0.14 0.14
sound 4 shotgun 220
part shotgun 0.8 whitenoise lowpass 2600 overdrive 12 fade l 0 0.8 0.8 echo 0.8 0.5 70 0.3
sound 5 chaingun 160
part chaingun 0.1 whitenoise bandpass 1700 1.2q overdrive 6 fade l 0 0.1 0.1
sound 6 rocketlaunch 200
part rocketlaunch 0.9 pinknoise sine mix 300:90 lowpass 1300 fade q 0.04 0.9 0.6
sound 7 explosion 230
part explosion_a 1.6 brownnoise lowpass 650 overdrive 15 fade l 0 1.6 1.6
part explosion_b 1.6 sine 70:35 fade l 0 1.6 1.4
mixed explosion_c explosion_a explosion_b
sx "$work/explosion_c.wav" "$work/explosion.wav" reverb 40
sound 8 weaponload 140
part load_a 0.03 whitenoise highpass 2200 fade l 0 0.03 0.03
gap load_gap 0.07
part load_b 0.05 square 900 lowpass 3000 fade l 0 0.05 0.05
join weaponload load_a load_gap load_b
sound 9 itemammo 140
note ammo_a 660 0.08 triangle
note ammo_b 990 0.12 triangle
join itemammo ammo_a ammo_b
sound 10 itemhealth 140
part itemhealth 0.35 sine 420:880 sine mix 630:1320 tremolo 18 40 fade q 0.02 0.35 0.15
sound 11 itemarmour 150
part itemarmour 0.4 square 220:330 lowpass 1800 chorus 0.6 0.9 50 0.4 0.25 2 -t fade q 0.01 0.4 0.2
sound 12 itemquad 190
part itemquad 0.7 sawtooth 110 sawtooth mix 166 lowpass 1600 phaser 0.8 0.74 3 0.4 0.5 -t fade q 0.02 0.7 0.3
sound 13 itemspawn 130
part itemspawn 0.3 sine 1200:1800 fade q 0.01 0.3 0.2 echo 0.8 0.7 60 0.4
sound 14 teleport 180
part teleport 0.8 sine 300:1500 sine mix 450:2250 flanger fade q 0.05 0.8 0.4
sound 15 noammo 140
part noammo 0.06 square 150 lowpass 2000 fade l 0 0.06 0.06
sound 16 quadover 160
part quadover 0.55 sawtooth 600:150 lowpass 1500 fade q 0.01 0.55 0.4
# Pain of others (17..21) and of the local player (22), deaths (23, 24).
sound 17 pain1 170; voice pain1 210 150 0.28 1400
sound 18 pain2 170; voice pain2 190 140 0.3 1200
sound 19 pain3 170; voice pain3 240 170 0.25 1600
sound 20 pain4 170; voice pain4 170 120 0.32 1100
sound 21 pain5 170; voice pain5 225 130 0.3 1500
sound 22 pain6 190; voice pain6 160 115 0.3 1300
sound 23 die1 210; voice die1 220 70 0.9 1300
sound 24 die2 210; voice die2 180 55 1.0 1100
sound 25 flame 170
part flame 0.45 pinknoise bandpass 650 0.8q fade q 0.04 0.45 0.3
sound 26 grenadeexplosion 230
part grenade_a 1.2 brownnoise lowpass 900 overdrive 12 fade l 0 1.2 1.2
part grenade_b 0.08 whitenoise highpass 1500 fade l 0 0.08 0.08
mixed grenade_c grenade_a grenade_b
sx "$work/grenade_c.wav" "$work/grenadeexplosion.wav" reverb 30
sound 27 splashout 150
part splashout 0.35 whitenoise bandpass 3000 1q tremolo 30 60 fade p 0.01 0.35 0.3
sound 28 splashin 160
part splashin 0.55 whitenoise lowpass 2500 tremolo 14 50 fade l 0.005 0.55 0.5
# Monsters: noticing the player (29, 30), then each kind's pain and death.
sound 29 grunt1 190; voice grunt1 120 95 0.4 900
sound 30 grunt2 190; voice grunt2 105 80 0.45 800
sound 31 rumble 180
part rumble 1.6 brownnoise lowpass 160 tremolo 6 60 fade q 0.2 1.6 0.5
sound 32 ogropain 190; voice ogropain 130 100 0.35 1000
sound 33 rhinopain 190; voice rhinopain 260 190 0.25 1800
sound 34 rhinodeath 200; voice rhinodeath 250 80 0.8 1700
sound 35 ratpain 190; voice ratpain 420 330 0.2 2600
sound 36 ratdeath 200; voice ratdeath 400 150 0.7 2400
sound 37 slithpain 190; voice slithpain 300 260 0.3 3000
sound 38 slithdeath 200; voice slithdeath 320 110 0.8 2800
sound 39 bauulpain 200; voice bauulpain 90 70 0.45 700
sound 40 bauuldeath 220; voice bauuldeath 85 35 1.2 650
sound 41 hellpigpain 190; voice hellpigpain 350 280 0.2 2200
sound 42 hellpigdeath 200; voice hellpigdeath 330 120 0.7 2000
sound 43 knightpain 190; voice knightpain 150 120 0.3 1200
sound 44 knightdeath 200; voice knightdeath 150 60 0.9 1100
sound 45 goblinpain 190; voice goblinpain 280 220 0.25 2000
sound 46 goblindeath 200; voice goblindeath 270 100 0.7 1900
sound 47 bite 170
part bite_a 0.07 whitenoise bandpass 1200 1q fade l 0 0.07 0.07
gap bite_gap 0.05
join bite bite_a bite_gap bite_a
sound 48 iceball 170
part iceball 0.45 sine 2000:800 sine mix 3000:1200 fade q 0.01 0.45 0.3 echo 0.8 0.7 45 0.4
sound 49 slimeball 170
part slimeball 0.45 sine 220:80 tremolo 17 80 lowpass 900 fade q 0.02 0.45 0.3
sound 50 jumppad 190
part jumppad 0.4 sine 150:900 square mix 75:450 lowpass 2500 fade q 0.01 0.4 0.2
sound 51 pistol 180
part pistol 0.32 whitenoise bandpass 1500 0.7q overdrive 5 fade l 0 0.32 0.32
# Announcements: short tunes, rising for good news, falling for bad.
sound 52 basecaptured 190
note bc1 523 0.16; note bc2 659 0.16; note bc3 784 0.4
join basecaptured bc1 bc2 bc3
sound 53 baselost 190
note bl1 784 0.16; note bl2 622 0.16; note bl3 466 0.4
join baselost bl1 bl2 bl3
sound 54 fight 200
note f1 392 0.12 square; note f2 392 0.12 square; note f3 587 0.5 square
join fight_a f1 f2 f3
sx "$work/fight_a.wav" "$work/fight.wav" lowpass 2500
sound 55 healthboost 190
note hb1 587 0.12; note hb2 740 0.12; note hb3 880 0.12; note hb4 1175 0.4
join healthboost hb1 hb2 hb3 hb4
sound 56 healthboostsoon 180
note hs1 880 0.15; gap hs_gap 0.1
join healthboostsoon hs1 hs_gap hs1
sound 57 quaddamage 200
part quaddamage 0.9 sawtooth 65 sawtooth mix 98 lowpass 1200 phaser 0.8 0.74 3 0.4 0.5 -t fade q 0.05 0.9 0.5
sound 58 quadsoon 180
note qs1 330 0.2 triangle; gap qs_gap 0.12
join quadsoon qs1 qs_gap qs1
sound 59 respawnpoint 170
part respawnpoint 1.2 sine 880 sine mix 1320 fade l 0.005 1.2 1.2 echo 0.8 0.6 120 0.3
# Flags.
sound 60 flagpickup 190
note fp1 440 0.1 triangle; note fp2 660 0.25 triangle
join flagpickup fp1 fp2
sound 61 flagdrop 190
note fd1 660 0.1 triangle; note fd2 440 0.25 triangle
join flagdrop fd1 fd2
sound 62 flagreturn 190
note fr1 523 0.08; note fr2 659 0.08; note fr3 523 0.08; note fr4 784 0.3
join flagreturn fr1 fr2 fr3 fr4
sound 63 flagscore 200
note fs1 523 0.14 square; note fs2 659 0.14 square; note fs3 784 0.14 square; note fs4 1047 0.6 square
join flagscore_a fs1 fs2 fs3 fs4
sx "$work/flagscore_a.wav" "$work/flagscore.wav" lowpass 3000
sound 64 flagreset 170
note frs 587 0.5 triangle; cp "$work/frs.wav" "$work/flagreset.wav"
sound 65 lavain 170
part lavain 0.7 brownnoise lowpass 420 tremolo 9 70 fade q 0.02 0.7 0.5
# The chainsaw's loops: whole seconds of whole-hertz tones, so they repeat
# without a seam.
sound 66 chainsawattack 170
part chainsawattack 1 sawtooth 92 sawtooth mix 139 tremolo 31 50 overdrive 14 lowpass 2800
sound 67 chainsawidle 120
part chainsawidle 1 sawtooth 46 tremolo 13 40 lowpass 700
sound 68 hit 150
part hit 0.07 sine 1500 sine mix 2250 fade l 0.002 0.07 0.07
sound 69 flagfail 200
note ff1 622 0.14 square; note ff2 523 0.14 square; note ff3 440 0.14 square; note ff4 311 0.6 square
join flagfail_a ff1 ff2 ff3 ff4
sx "$work/flagfail_a.wav" "$work/flagfail.wav" lowpass 3000

# Check the numbering, then write each sound normalised just below full
# scale, and the table.
expected=0
cfg="$root/data/sounds.cfg"
{
    echo "// The game's sound table, registered in the order the game numbers its"
    echo "// sounds (the comment gives each number). Written by"
    echo "// tools/gensounds/gensounds.sh with the samples under \"packages/sounds/game/\"."
} >"$cfg"
while read -r num name vol; do
    [ "$num" -eq "$expected" ] || { echo "gensounds: sound $num out of order (expected $expected)" >&2; exit 1; }
    expected=$((expected + 1))
    sx "$work/$name.wav" $fmt "$out/$name.wav" gain -n -1
    printf 'registersound "game/%s" %d // %d\n' "$name" "$vol" "$num" >>"$cfg"
done <"$table"

# Map sounds: played by the sound entities of maps, whose configurations
# register them with `mapsound`; the game does not number them. The torch's
# crackle loops for as long as a player stands near a lamp.
ambient="$root/packages/sounds/ambient"
mkdir -p "$ambient"
part torch_a 2 brownnoise lowpass 700 tremolo 5 30
part torch_b 2 whitenoise highpass 2500 tremolo 17 90 tremolo 3 80
mixed torch_c torch_a torch_b
sx "$work/torch_c.wav" "$work/torch.wav" fade q 0.01 2 0.01
sx "$work/torch.wav" $fmt "$ambient/torch.wav" gain -n -6
