; Mode 13h, 320 x 200 in 256 colours: the screen red (colour 4) with a yellow
; (14) top row and a white (15) square of 20 x 20 at (150, 90), until a key
; comes; then text mode again.
        org 100h
        mov ax, 0013h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov cx, 32000
        mov ax, 0404h
        rep stosw
        xor di, di
        mov cx, 320
        mov al, 14
        rep stosb
        mov di, 90 * 320 + 150
        mov dx, 20
.row:   mov cx, 20
        mov al, 15
        rep stosb
        add di, 320 - 20
        dec dx
        jnz .row
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h
