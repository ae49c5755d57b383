; Draws in mode 13h, goes back to the text mode and leaves a line there.
        org 100h
        mov ax, 0013h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov al, 4
        mov cx, 32000
        rep stosb
        mov ax, 0003h
        int 10h
        mov ah, 9
        mov dx, line
        int 21h
        mov ax, 4C00h
        int 21h
line    db "Nach der Grafik", 13, 10, "$"
