; A tone on the PC speaker (440 Hz from the timer's channel 2) until a key
; comes; then silence.
        org 100h
        mov al, 0B6h            ; channel 2, square wave
        out 43h, al
        mov ax, 2712            ; 1 193 182 Hz / 440
        out 42h, al
        mov al, ah
        out 42h, al
        in al, 61h
        or al, 3                ; the speaker on the channel's output
        out 61h, al
        xor ah, ah
        int 16h
        in al, 61h
        and al, 0FCh
        out 61h, al
        mov ax, 4C00h
        int 21h
