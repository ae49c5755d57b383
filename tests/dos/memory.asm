; Prints the largest block of conventional memory a program can have, in
; paragraphs: its own block given back but for what it needs.
        org 100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, 20h
        int 21h
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov ax, bx
        mov di, digits + 5
        mov cx, 10
.digit: xor dx, dx
        div cx
        add dl, '0'
        dec di
        mov [di], dl
        or ax, ax
        jnz .digit
        mov dx, di
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
digits  db "00000", 13, 10, "$"
        times 128 db 0
stack_top:
