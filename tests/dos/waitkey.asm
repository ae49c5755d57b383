; Waits for a key, then ends: a program that holds its window open.
        org 100h
        xor ah, ah
        int 16h
        mov ax, 4C00h
        int 21h
