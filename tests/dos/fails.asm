; Says what went wrong and ends with return code 3.
        org 100h
        mov ah, 9
        mov dx, line
        int 21h
        mov ax, 4C03h
        int 21h
line    db "Das ging schief", 13, 10, "$"
