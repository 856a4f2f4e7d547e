; apu-tune: a short tune for the console's own 2A03 alone (no expansion chip), as an NSF of its
; own. Eight bars (G Em C D, G Em C-D G) of sixteenth notes, 6 frames each, then round again:
; 768 frames, 12.78 s a pass, at 150 quarter notes a minute.
;   pulse 1   the melody: constant volume, the length halted, each note held for its steps and
;             silenced at a rest; 50 % duty in bars 1-4, 25 % in bars 5-8. Its last note (bar 8,
;             step 12) falls away on the sweep.
;   pulse 2   an arpeggio in eighths at 12.5 % duty, each note a decaying envelope cut short by
;             the length counter
;   triangle  the bass, held by the linear counter for its steps, stopped by it at rests
;   noise     in mode 0, closed hi-hats (constant volume), an open hi-hat and the snare
;             (decaying); in mode 1, the short tonal sequence, a metallic tick (constant volume)
;             on the last step of each bar; each ended by the length counter
;   DMC       the kick (kick.dmc) on steps 0, 6 and 8 of each bar, and the snare's body
;             (snare.dmc) under the noise's snare on steps 4 and 12; in the last bar the snare
;             on steps 10-14 instead of 12. The DMC starts at PLAY 6 (s + 16 b) of the pass (the
;             pass's first PLAY is 0), s those steps, b the bar 0-7.
; The frame counter runs in 5-step mode: the length counters count 96 times a second, the
; envelopes and the linear counter 192.
;
; Built, beside dpcm-tune.cfg, kick.dmc, snare.dmc and tune.inc, with cc65's assembler and
; linker:
;   ca65 -o apu-tune.o apu-tune.s && ld65 -C dpcm-tune.cfg -o apu-tune.nsf apu-tune.o
; apu-tune.nsf is kept built, so that it plays without cc65; a test checks that it is exactly
; what this source makes.

.include "tune.inc"

FRAMES_PER_STEP = 6             ; PLAY runs 60.0988 times a second
STEPS = 128                     ; 8 bars of 16 steps
STATUS_ON = $0F                 ; both pulses, the triangle and noise

.segment "ZEROPAGE"
    clock_variables
voice:          .res 1          ; the pulse's $4000 value for its next note
length:         .res 1          ; the pulse's length index for its next note, as LENGTH gives

.segment "HEADER"
    nsf_header "vrc7opl example: 2A03", $C000, $00  ; no expansion chip

.segment "CODE"

; INIT: the 2A03's channels, silent.
init:
    apu_setup $80               ; 5-step

    start_clock

; PLAY: once a frame. Every FRAMES_PER_STEP frames, each channel gets its byte of the step.
play:
    every_step

    lda step                    ; the bar's duty
    lsr
    lsr
    lsr
    lsr
    tay
    lda melody_voices, y
    sta voice
    lda #LENGTH(1)              ; halted: any length but 0 will do
    sta length
    ldy step
    lda melody, y
    ldx #APU_PULSE1 - APU_PULSE1
    jsr pulse

    lda #ARPEGGIO_VOICE
    sta voice
    lda #LENGTH(16)             ; 12 half frames, 0.125 s: shorter than the envelope
    sta length
    ldy step
    lda arpeggio, y
    ldx #APU_PULSE2 - APU_PULSE1
    jsr pulse

    ldy step
    lda bass, y
    jsr triangle

    ldy step
    lda drums, y
    jsr drum

    next_step

    apu_routines

.segment "RODATA"

    apu_period_tables
    dmc_drums

; Pulse 1's $4000 in each bar: the duty (bits 6-7), the length halted (bit 5), constant
; volume 11.
melody_voices:
    .byte $BB, $BB, $BB, $BB, $7B, $7B, $7B, $7B

; Pulse 2's $4000: 12.5 % duty, the length counting, the envelope decaying over 16 * 2
; quarter frames (0.17 s).
ARPEGGIO_VOICE = $01

; The noise drums 1-4: $400C, $400E and $400F.
HAT = 1                         ; closed: constant volume 5, 4 half frames (42 ms)
OPEN_HAT = 2                    ; decaying over 0.42 s, 40 half frames
NOISE_SNARE = 3                 ; decaying over 0.33 s, 20 half frames (0.21 s)
TICK = 4                        ; mode 1, 64 cycles a step; constant volume 6, 6 half frames
                                ; (62 ms)
noise_envelope:
    .byte $15, $04, $03, $16
noise_period:
    .byte $01, $01, $05, $84    ; 8, 8, 64 and 64 cycles
noise_length:
    .byte LENGTH(5), LENGTH(4), LENGTH(2), LENGTH(7)

H = HAT
O = OPEN_HAT
M = TICK
K = KICK
S = NOISE_SNARE | SNARE

; The score, a bar a line.
melody:
    .byte D5, __, __, __, B4, __, D5, __, G5, __, __, __, Fs5, __, E5, __    ; G
    .byte E5, __, __, __, B4, __, __, __, G4, __, __, __, xx, __, B4, __     ; Em
    .byte C5, __, __, __, E5, __, G5, __, E5, __, __, __, C5, __, D5, __     ; C
    .byte D5, __, __, __, A4, __, __, __, Fs4, __, __, __, A4, __, xx, __    ; D
    .byte G5, __, __, __, Fs5, __, G5, __, D5, __, __, __, B4, __, __, __    ; G
    .byte E5, __, G5, __, B5, __, __, __, A5, __, G5, __, E5, __, __, __     ; Em
    .byte E5, __, __, __, C5, __, E5, __, Fs5, __, __, __, D5, __, __, __    ; C D
    .byte G5, __, __, __, __, __, __, __, __, __, __, __, D5|FALL, __, __, xx ; G

arpeggio:
    .byte G3, __, B3, __, D4, __, B3, __, G3, __, B3, __, D4, __, B3, __
    .byte G3, __, B3, __, E4, __, B3, __, G3, __, B3, __, E4, __, B3, __
    .byte G3, __, C4, __, E4, __, C4, __, G3, __, C4, __, E4, __, C4, __
    .byte A3, __, D4, __, Fs4, __, D4, __, A3, __, D4, __, Fs4, __, D4, __
    .byte G3, __, B3, __, D4, __, B3, __, G3, __, B3, __, D4, __, B3, __
    .byte G3, __, B3, __, E4, __, B3, __, G3, __, B3, __, E4, __, B3, __
    .byte G3, __, C4, __, E4, __, C4, __, A3, __, D4, __, Fs4, __, D4, __
    .byte G3, __, B3, __, D4, __, G4, __, D4, __, B3, __, G3, __, B3, __

bass:
    .byte G2, __, __, xx, G3, xx, G2, __, D3, __, __, xx, G2, __, G3, xx
    .byte E2, __, __, xx, E3, xx, E2, __, B2, __, __, xx, E2, __, E3, xx
    .byte C2, __, __, xx, C3, xx, C2, __, G2, __, __, xx, C2, __, C3, xx
    .byte D2, __, __, xx, D3, xx, D2, __, A2, __, __, xx, D2, __, Fs2, xx
    .byte G2, __, __, xx, G3, xx, G2, __, D3, __, __, xx, G2, __, G3, xx
    .byte E2, __, __, xx, E3, xx, E2, __, B2, __, __, xx, E2, __, E3, xx
    .byte C2, __, __, xx, C3, xx, C2, __, D2, __, __, xx, D3, xx, Fs2, xx
    .byte G2, __, __, xx, G3, xx, G2, __, D3, __, __, xx, B2, __, A2, xx

drums:
.repeat 3
    .byte K|H, __, H, __, S, __, K|H, __, K|H, __, H, __, S, __, H, M
.endrepeat
    .byte K|H, __, H, __, S, __, K|H, __, K|H, __, H, __, S, __, O, M
.repeat 3
    .byte K|H, __, H, __, S, __, K|H, __, K|H, __, H, __, S, __, H, M
.endrepeat
    .byte K|H, __, H, __, S, __, K|H, __, K|H, __, S, S, S, S, S, M
