; Stays resident: INT 60h answers AX = 5A4Bh from now on.
        org 100h
        jmp install
handler:
        mov ax, 5A4Bh
        iret
install:
        mov ax, 2560h
        mov dx, handler
        int 21h
        mov ax, 3100h
        mov dx, (install - $$ + 100h + 15) / 16
        int 21h
