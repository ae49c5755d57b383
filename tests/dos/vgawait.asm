; The VGA's 640 x 480 mode until a key comes: a program that holds its window open.
        org 100h
        mov ax, 0012h
        int 10h
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h
