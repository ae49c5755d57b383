; Prints the names in its two file control blocks as DOS parsed them from
; the tail: "[NAME    EXT][NAME    EXT]".
        org 100h
        mov si, 5Dh
        mov di, text + 1
        mov cx, 11
        rep movsb
        mov si, 6Dh
        mov di, text + 14
        mov cx, 11
        rep movsb
        mov dx, text
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
text    db "[           ][           ]", 13, 10, "$"
