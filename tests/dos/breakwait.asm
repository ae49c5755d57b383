; Waits for Ctrl+Break or Ctrl+C, as a program that takes them itself: its
; own INT 1Bh (the BIOS's Ctrl+Break) ends it with return code 1, a Ctrl+C
; read from the keyboard with 2; other keys are dropped. READY.TXT says the
; handler is in place.
        org 100h
        mov ax, 351Bh           ; the old handler, given back at the end
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 251Bh
        mov dx, on_break
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, ready
        int 21h
        mov bx, ax
        mov ah, 3Eh
        int 21h
.wait:  cmp byte [broken], 0
        jne .break
        mov ah, 01h             ; a key waiting?
        int 16h
        jz .wait
        xor ah, ah
        int 16h
        cmp al, 3
        jne .wait
        mov al, 2
        jmp .end
.break: mov al, 1
.end:   push ax
        push ds
        lds dx, [old]
        mov ax, 251Bh
        int 21h
        pop ds
        pop ax
        mov ah, 4Ch
        int 21h

on_break:
        mov byte [cs:broken], 1
        iret

broken  db 0
old     dd 0
ready   db 'READY.TXT', 0
