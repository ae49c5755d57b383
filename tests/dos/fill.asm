; Writes 2 MB to Y:\FILL.DAT, the engine's own drive on a PC with drives A and
; C: ends with 1 at the first write that is refused or short (a full disk),
; with 0 when all of it went in.
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc .full
        mov bx, ax
        mov si, 64
.next:  mov ah, 40h
        mov cx, 32768
        mov dx, buffer
        int 21h
        jc .full
        cmp ax, cx
        jne .full
        dec si
        jnz .next
        mov ax, 4C00h
        int 21h
.full:  mov ax, 4C01h
        int 21h
name    db "Y:\FILL.DAT", 0
buffer:
