; vrc7-tune: a short VRC7 tune as an NSF of its own, to try the player on without a game's
; music. Eight bars (Am F C G, twice) of eighth notes, 12 frames each, then round again: 12.8 s
; a pass. Channel 0 plays the melody on a custom instrument, channel 1 a bass on ROM instrument
; 13 and channel 2 an arpeggio on ROM instrument 11.
;
; Built, beside vrc7-tune.cfg, with cc65's assembler and linker:
;   ca65 -o vrc7-tune.o vrc7-tune.s && ld65 -C vrc7-tune.cfg -o vrc7-tune.nsf vrc7-tune.o
; (ca65 finds tune.inc, the note names and VRC7 routines the example tunes share, beside it.)
; vrc7-tune.nsf is kept built, so that it plays without cc65; a test checks that it is exactly
; what this source makes.

.include "tune.inc"

FRAMES_PER_STEP = 12            ; PLAY runs 60.0988 times a second: 150 quarter notes a minute
STEPS = 64                      ; 8 bars of 8 steps
CHANNELS = 3

.segment "ZEROPAGE"
    clock_variables
keyed:          .res CHANNELS   ; each channel's last $20 value, to key it off by
register:       .res 1          ; write_channel's register before the channel is added

.segment "HEADER"
    nsf_header "vrc7opl example", $8000, $02  ; the VRC7

.segment "CODE"

; INIT: the custom instrument, every channel keyed off, each channel's instrument and volume.
init:
    vrc7_setup

    start_clock

; PLAY: once a frame. Every FRAMES_PER_STEP frames, each channel gets its byte of the step.
play:
    every_step

    vrc7_step melody, bass, arpeggio

    next_step

    vrc7_routines

.segment "RODATA"

; Registers $00-$07: a soft brass, modulator and carrier at the fundamental, some feedback.
custom_instrument:
    .byte $21, $21, $1A, $05, $D2, $F4, $24, $27

; Register $30 + channel: the instrument (high nibble) and the attenuation, 3 dB a step.
voices:
    .byte $01, $D2, $B5

    vrc7_note_tables

; The score, a bar a line.
melody:
    .byte E5, __, __, C5, A4, __, C5, D5    ; Am
    .byte C5, __, A4, __, F4, __, __, xx    ; F
    .byte G4, __, C5, __, E5, __, G5, __    ; C
    .byte D5, __, __, B4, G4, __, xx, __    ; G
    .byte E5, __, __, C5, A4, __, C5, E5    ; Am
    .byte F5, __, E5, __, C5, __, A4, __    ; F
    .byte G4, __, C5, __, E5, __, D5, C5    ; C
    .byte B4, __, __, __, D5, __, xx, __    ; G

bass:
    .byte A1, __, A2, A1, __, A1, E2, __
    .byte F1, __, F2, F1, __, F1, C2, __
    .byte C2, __, C3, C2, __, C2, G2, __
    .byte G1, __, G2, G1, __, G1, D2, __
    .byte A1, __, A2, A1, __, A1, E2, __
    .byte F1, __, F2, F1, __, F1, C2, __
    .byte C2, __, C3, C2, __, C2, G2, __
    .byte G1, __, G2, G1, __, G1, D2, xx

arpeggio:
    .byte A3, __, C4, __, E4, __, C4, __
    .byte F3, __, A3, __, C4, __, A3, __
    .byte C4, __, E4, __, G4, __, E4, __
    .byte G3, __, B3, __, D4, __, B3, __
    .byte A3, __, C4, __, E4, __, C4, __
    .byte F3, __, A3, __, C4, __, A3, __
    .byte C4, __, E4, __, G4, __, E4, __
    .byte G3, __, B3, __, D4, __, B3, xx
