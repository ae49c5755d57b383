; Says whether the resident program of tsr.asm is there: "resident" and
; return code 1, else "not resident" and 0.
        org 100h
        mov ax, 3560h
        int 21h
        mov ax, es
        or ax, bx
        jz .not
        xor ax, ax
        int 60h
        cmp ax, 5A4Bh
        jne .not
        mov dx, yes
        mov ah, 9
        int 21h
        mov ax, 4C01h
        int 21h
.not:   mov dx, no
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
yes     db "resident", 13, 10, "$"
no      db "not resident", 13, 10, "$"
