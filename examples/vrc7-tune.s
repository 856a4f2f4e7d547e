; vrc7-tune: a short VRC7 tune as an NSF of its own, to try the player on without a game's
; music. Eight bars (Am F C G, twice) of eighth notes, 12 frames each, then round again: 12.8 s
; a pass. Channel 0 plays the melody on a custom instrument, channel 1 a bass on ROM instrument
; 13 and channel 2 an arpeggio on ROM instrument 11.
;
; Built, beside vrc7-tune.cfg, with cc65's assembler and linker:
;   ca65 -o vrc7-tune.o vrc7-tune.s && ld65 -C vrc7-tune.cfg -o vrc7-tune.nsf vrc7-tune.o
; vrc7-tune.nsf is kept built, so that it plays without cc65; a test checks that it is exactly
; what this source makes.

VRC7_SELECT = $9010             ; the register the next data write goes to
VRC7_DATA = $9030

KEY_ON = $10                    ; in registers $20-$25, beside F-number bit 8 and the block

FRAMES_PER_STEP = 12            ; PLAY runs 60.0988 times a second: 150 quarter notes a minute
STEPS = 64                      ; 8 bars of 8 steps
CHANNELS = 3

; A step's byte for a channel: a note number (octave * 12 + semitone, C = 0), or one of these.
__ = $FE                        ; the note goes on
xx = $FF                        ; key off: a rest

; Note numbers by name: C0, Cs0 (C sharp), D0, ... B7.
.repeat 8, octave
    .ident(.sprintf("C%d", octave)) = octave * 12
    .ident(.sprintf("Cs%d", octave)) = octave * 12 + 1
    .ident(.sprintf("D%d", octave)) = octave * 12 + 2
    .ident(.sprintf("Ds%d", octave)) = octave * 12 + 3
    .ident(.sprintf("E%d", octave)) = octave * 12 + 4
    .ident(.sprintf("F%d", octave)) = octave * 12 + 5
    .ident(.sprintf("Fs%d", octave)) = octave * 12 + 6
    .ident(.sprintf("G%d", octave)) = octave * 12 + 7
    .ident(.sprintf("Gs%d", octave)) = octave * 12 + 8
    .ident(.sprintf("A%d", octave)) = octave * 12 + 9
    .ident(.sprintf("As%d", octave)) = octave * 12 + 10
    .ident(.sprintf("B%d", octave)) = octave * 12 + 11
.endrepeat

.segment "ZEROPAGE"
frame:          .res 2          ; PLAY calls since INIT: step s of pass p starts at frame
                                ; (p * STEPS + s) * FRAMES_PER_STEP
frames_left:    .res 1          ; frames before the next step
step:           .res 1          ; the next step, 0 to STEPS - 1
keyed:          .res CHANNELS   ; each channel's last $20 value, to key it off by
register:       .res 1          ; write_channel's register before the channel is added

.macro text32 text
    .byte text
    .res 32 - .strlen(text), 0
.endmacro

.segment "HEADER"
    .byte "NESM", $1A
    .byte 1                     ; version
    .byte 1                     ; songs
    .byte 1                     ; the first song
    .word $8000                 ; load address
    .word init
    .word play
    text32 "vrc7opl example"
    text32 "vrc7opl developers"
    text32 "2026 vrc7opl developers, MIT"
    .word 16639                 ; NTSC play period in microseconds: 60.0988 Hz
    .byte 0, 0, 0, 0, 0, 0, 0, 0 ; no banks
    .word 19997                 ; PAL play period (the tune is NTSC)
    .byte 0                     ; NTSC
    .byte $02                   ; the VRC7
    .byte 0, 0, 0, 0            ; not an NSF2

.segment "CODE"

; INIT: the custom instrument, every channel keyed off, each channel's instrument and volume.
init:
    ldx #0
@patch:
    txa
    tay
    lda custom_instrument, x
    jsr write
    inx
    cpx #8
    bne @patch

    ldx #0
@channel:
    lda #0
    sta keyed, x
    ldy #$20
    jsr write_channel
    cpx #CHANNELS
    bcs @next                   ; the channels the tune leaves alone are only keyed off
    lda voices, x
    ldy #$30
    jsr write_channel
@next:
    inx
    cpx #6
    bne @channel

    lda #0
    sta frame
    sta frame + 1
    sta step
    lda #1                      ; the first PLAY starts the first step
    sta frames_left
    rts

; PLAY: once a frame. Every FRAMES_PER_STEP frames, each channel gets its byte of the step.
play:
    dec frames_left
    bne @count
    lda #FRAMES_PER_STEP
    sta frames_left

    ldy step
    ldx #0
    lda melody, y
    jsr sound
    ldy step
    ldx #1
    lda bass, y
    jsr sound
    ldy step
    ldx #2
    lda arpeggio, y
    jsr sound

    ldy step
    iny
    cpy #STEPS
    bne @stepped
    ldy #0                      ; the loop
@stepped:
    sty step
@count:
    inc frame
    bne @done
    inc frame + 1
@done:
    rts

; A step's byte A on channel X: a note keys off what sounds, sets the frequency and keys on; a
; rest keys off.
sound:
    cmp #__
    beq @done
    pha
    lda keyed, x
    and #<~KEY_ON
    sta keyed, x
    ldy #$20
    jsr write_channel
    pla
    cmp #xx
    beq @done
    tay
    lda note_high, y
    ora #KEY_ON
    sta keyed, x
    lda note_low, y
    ldy #$10
    jsr write_channel
    lda keyed, x
    ldy #$20
    jsr write_channel
@done:
    rts

; Writes A to the register Y + X, X being the channel (Y: $10, $20 or $30).
write_channel:
    sty register
    pha
    txa
    ora register
    tay
    pla
    ; falls through

; Writes A to the VRC7 register Y. The chip takes 6 cycles after a select and 42 after data
; before it takes the next write.
write:
    sty VRC7_SELECT
    nop
    nop
    sta VRC7_DATA
    ldy #7
@settle:
    dey
    bne @settle
    rts

.segment "RODATA"

; Registers $00-$07: a soft brass, modulator and carrier at the fundamental, some feedback.
custom_instrument:
    .byte $21, $21, $1A, $05, $D2, $F4, $24, $27

; Register $30 + channel: the instrument (high nibble) and the attenuation, 3 dB a step.
voices:
    .byte $01, $D2, $B5

; The F-numbers of C to B in each octave, the octave being the block: 440 Hz is A4, F-number
; 290 in block 4 (F-number = Hz * 2^(19 - block) / (3,579,545 / 72)).
.define FNUMBERS 172, 183, 194, 205, 217, 230, 244, 258, 274, 290, 307, 326

; Register $10 + channel for each note number: F-number bits 0-7.
note_low:
.repeat 8
    .lobytes FNUMBERS
.endrepeat

; Register $20 + channel for each note number: F-number bit 8, and the block in bits 1-3.
note_high:
.repeat 8, octave
    .repeat 12, semitone
        .byte .hibyte(.mid(semitone * 2, 1, {FNUMBERS})) | (octave << 1)
    .endrepeat
.endrepeat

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
