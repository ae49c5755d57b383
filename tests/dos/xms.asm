; Ends with 1 when an XMS driver is there, else 0: what a program's engine
; settings ([dos] xms=...) decide.
        org 100h
        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        mov ax, 4C01h
        je .done
        mov al, 0
.done:  int 21h
