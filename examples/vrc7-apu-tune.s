; vrc7-apu-tune: a short tune for the VRC7 and the console's own 2A03 together, as an NSF of
; its own, the way a Famicom game's music sounds. Eight bars (F G Em Am Dm G C E7) of sixteenth
; notes, 8 frames each, then round again: 1024 frames, 17.04 s a pass, at 113 quarter notes a
; minute.
;   VRC7 channel 0  the melody, on a custom instrument (a bright lead with vibrato)
;   VRC7 channel 1  the chord's lower note, on ROM instrument 3 (piano), struck 3 + 3 + 2
;   VRC7 channel 2  the chord's upper note, likewise
;   2A03 pulse 1    an arpeggio in eighths, an octave above, each note a decaying envelope cut
;                   short by the length counter; 12.5 % duty in bars 1-4, 25 % in bars 5-8
;   2A03 triangle   the bass, held by the linear counter for its steps, stopped by it at rests
;   2A03 noise      closed hi-hats (constant volume), an open hi-hat and the snare (decaying),
;                   each ended by the length counter
;   2A03 DMC        the kick (kick.dmc) on steps 0, 6 and 10 of each bar, and the snare's body
;                   (snare.dmc) under the noise's snare on steps 4 and 12; in the last bar the
;                   snare on steps 12-15 instead. The DMC starts at PLAY 8 (s + 16 b) of the
;                   pass (the pass's first PLAY is 0), s those steps, b the bar 0-7.
;   2A03 pulse 2    silent
; The frame counter runs in 4-step mode: the length counters count 120 times a second.
;
; Built, beside dpcm-tune.cfg, kick.dmc, snare.dmc and tune.inc, with cc65's assembler and
; linker:
;   ca65 -o vrc7-apu-tune.o vrc7-apu-tune.s
;   ld65 -C dpcm-tune.cfg -o vrc7-apu-tune.nsf vrc7-apu-tune.o
; vrc7-apu-tune.nsf is kept built, so that it plays without cc65; a test checks that it is
; exactly what this source makes.

.include "tune.inc"

FRAMES_PER_STEP = 8             ; PLAY runs 60.0988 times a second
STEPS = 128                     ; 8 bars of 16 steps
CHANNELS = 3                    ; of the VRC7
STATUS_ON = $0D                 ; pulse 1, the triangle and noise

.segment "ZEROPAGE"
    clock_variables
keyed:          .res CHANNELS   ; each channel's last $20 value, to key it off by
register:       .res 1          ; write_channel's register before the channel is added
voice:          .res 1          ; the pulse's $4000 value for its next note
length:         .res 1          ; the pulse's length index for its next note, as LENGTH gives

.segment "HEADER"
    nsf_header "vrc7opl example: VRC7 and 2A03", $C000, $02  ; the VRC7

.segment "CODE"

; INIT: the VRC7's custom instrument, channels and voices; the 2A03's channels, silent.
init:
    vrc7_setup
    apu_setup $00               ; 4-step

    start_clock

; PLAY: once a frame. Every FRAMES_PER_STEP frames, each channel gets its byte of the step.
play:
    every_step

    vrc7_step melody, chord_low, chord_high

    ldy step
    lda bass, y
    jsr triangle

    lda step                    ; the bar's duty
    lsr
    lsr
    lsr
    lsr
    tay
    lda arpeggio_voices, y
    sta voice
    lda #LENGTH(12)             ; 14 half frames, 0.117 s: shorter than the envelope
    sta length
    ldy step
    lda arpeggio, y
    ldx #0
    jsr pulse

    ldy step
    lda drums, y
    jsr drum

    next_step

    vrc7_routines
    apu_routines

.segment "RODATA"

; Registers $00-$07: a bright lead. The modulator at twice the fundamental, the carrier with
; vibrato, a little feedback; quick to speak, slow to fade.
custom_instrument:
    .byte $22, $61, $17, $05, $F2, $E3, $34, $16

; Register $30 + channel: the instrument (high nibble) and the attenuation, 3 dB a step.
voices:
    .byte $00, $34, $34

    vrc7_note_tables
    apu_period_tables
    dmc_drums

; Pulse 1's $4000 in each bar: the duty (bits 6-7), the length counting (bit 5 clear), the
; envelope decaying (bit 4 clear) over 16 * 4 quarter frames (0.27 s).
arpeggio_voices:
    .byte $03, $03, $03, $03, $43, $43, $43, $43

; The noise drums 1-3: $400C, $400E and $400F.
HAT = 1                         ; closed: constant volume 5, 4 half frames (33 ms)
OPEN_HAT = 2                    ; decaying over 0.33 s, 40 half frames
NOISE_SNARE = 3                 ; decaying over 0.27 s, 20 half frames (0.17 s)
noise_envelope:
    .byte $15, $04, $03
noise_period:
    .byte $01, $01, $06         ; 8, 8 and 96 cycles
noise_length:
    .byte LENGTH(5), LENGTH(4), LENGTH(2)

H = HAT
O = OPEN_HAT
K = KICK
S = NOISE_SNARE | SNARE

; The score, a bar a line.
melody:
    .byte C5, __, __, __, A4, __, C5, __, F5, __, __, __, __, __, E5, __     ; F
    .byte D5, __, __, __, B4, __, D5, __, G5, __, __, __, __, __, F5, __     ; G
    .byte E5, __, __, __, __, __, D5, __, B4, __, __, __, G4, __, __, __     ; Em
    .byte A4, __, __, __, __, __, B4, __, C5, __, __, __, E5, __, __, __     ; Am
    .byte F5, __, __, __, E5, __, D5, __, A4, __, __, __, __, __, D5, __     ; Dm
    .byte B4, __, __, __, D5, __, G5, __, F5, __, __, __, D5, __, __, __     ; G
    .byte E5, __, __, __, G5, __, E5, __, C5, __, __, __, __, __, D5, __     ; C
    .byte B4, __, __, __, Gs4, __, B4, __, D5, __, __, __, __, __, xx, __    ; E7

chord_low:
    .byte A3, __, __, __, __, __, A3, __, __, __, __, __, A3, __, __, __
    .byte B3, __, __, __, __, __, B3, __, __, __, __, __, B3, __, __, __
    .byte B3, __, __, __, __, __, B3, __, __, __, __, __, B3, __, __, __
    .byte C4, __, __, __, __, __, C4, __, __, __, __, __, C4, __, __, __
    .byte A3, __, __, __, __, __, A3, __, __, __, __, __, A3, __, __, __
    .byte B3, __, __, __, __, __, B3, __, __, __, __, __, B3, __, __, __
    .byte C4, __, __, __, __, __, C4, __, __, __, __, __, C4, __, __, __
    .byte Gs3, __, __, __, __, __, Gs3, __, __, __, __, __, Gs3, __, __, __

chord_high:
    .byte C4, __, __, __, __, __, C4, __, __, __, __, __, C4, __, __, __
    .byte D4, __, __, __, __, __, D4, __, __, __, __, __, D4, __, __, __
    .byte E4, __, __, __, __, __, E4, __, __, __, __, __, E4, __, __, __
    .byte E4, __, __, __, __, __, E4, __, __, __, __, __, E4, __, __, __
    .byte D4, __, __, __, __, __, D4, __, __, __, __, __, D4, __, __, __
    .byte D4, __, __, __, __, __, D4, __, __, __, __, __, D4, __, __, __
    .byte E4, __, __, __, __, __, E4, __, __, __, __, __, E4, __, __, __
    .byte D4, __, __, __, __, __, D4, __, __, __, __, __, D4, __, __, __

bass:
    .byte F2, __, __, xx, F3, xx, F2, __, __, xx, F2, __, F3, xx, C3, xx
    .byte G2, __, __, xx, G3, xx, G2, __, __, xx, G2, __, G3, xx, D3, xx
    .byte E2, __, __, xx, E3, xx, E2, __, __, xx, E2, __, E3, xx, B2, xx
    .byte A2, __, __, xx, A3, xx, A2, __, __, xx, G2, __, E2, __, G2, xx
    .byte D2, __, __, xx, D3, xx, D2, __, __, xx, D2, __, D3, xx, A2, xx
    .byte G2, __, __, xx, G3, xx, G2, __, __, xx, G2, __, G3, xx, D3, xx
    .byte C2, __, __, xx, C3, xx, C2, __, __, xx, C2, __, C3, xx, G2, xx
    .byte E2, __, __, xx, E3, xx, E2, __, __, xx, Gs2, __, B2, __, D3, xx

arpeggio:
    .byte F5, __, A5, __, C6, __, A5, __, F5, __, A5, __, C6, __, A5, __
    .byte G5, __, B5, __, D6, __, B5, __, G5, __, B5, __, D6, __, B5, __
    .byte E5, __, G5, __, B5, __, G5, __, E5, __, G5, __, B5, __, G5, __
    .byte A5, __, C6, __, E6, __, C6, __, A5, __, C6, __, E6, __, C6, __
    .byte D5, __, F5, __, A5, __, F5, __, D5, __, F5, __, A5, __, F5, __
    .byte G5, __, B5, __, D6, __, B5, __, G5, __, B5, __, D6, __, B5, __
    .byte C6, __, G5, __, E5, __, G5, __, C6, __, G5, __, E5, __, G5, __
    .byte E5, __, Gs5, __, B5, __, D6, __, B5, __, Gs5, __, E5, __, D5, __

drums:
.repeat 7
    .byte K|H, __, H, __, S, __, K|H, __, H, __, K|H, __, S, __, O, __
.endrepeat
    .byte K|H, __, H, __, S, __, K|H, __, H, __, K|H, __, S, S, S, S
