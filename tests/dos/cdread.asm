; Prints a file of the CD at D: on handle 1, D:\DATEN\GRUSS.TXT or the one
; the tail names; ends with 2 when it cannot read it.
        org 100h
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        mov dx, name
        cmp al, 13
        je .open
        lea dx, [si-1]
.end:   lodsb
        cmp al, 13
        jne .end
        mov byte [si-1], 0
.open:  mov ax, 3D00h
        int 21h
        jc .fail
        mov bx, ax
.more:  mov ah, 3Fh
        mov cx, 512
        mov dx, buffer
        int 21h
        jc .fail
        or ax, ax
        jz .done
        mov cx, ax
        push bx
        mov ah, 40h
        mov bx, 1
        int 21h
        pop bx
        jmp .more
.done:  mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C02h
        int 21h
name    db "D:\DATEN\GRUSS.TXT", 0
buffer:
