; Prints a line in DOS's colours, then one in yellow on blue through the BIOS,
; and ends with the cursor below them.
        org 100h
        mov ah, 9
        mov dx, line
        int 21h
        mov ax, 0958h           ; "XX" in attribute 1Eh at the cursor
        mov bx, 001Eh
        mov cx, 2
        int 10h
        mov ah, 9
        mov dx, crlf
        int 21h
        mov ax, 4C00h
        int 21h
line    db "Hallo von DOS", 13, 10, "$"
crlf    db 13, 10, "$"
