; The mouse through INT 33h in mode 13h (x 0..639, y 0..199): waits for a
; button pressed, then writes where the driver says the pointer is and which
; buttons are down, as three decimal numbers (x, y, buttons) and a line end,
; to MOUSE.TXT, and ends in text mode. The screen is blue (colour 1) once
; the driver is ready: a reset after a click would forget its press.
        org 100h
        mov ax, 0013h
        int 10h
        xor ax, ax              ; the driver reset
        int 33h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov cx, 32000
        mov ax, 0101h
        rep stosw
        push ds
        pop es
        mov ax, 1               ; the pointer shown
        int 33h
.wait:  mov ax, 3
        int 33h
        test bx, bx
        jz .wait
        mov [buttons], bx
        mov [row], dx
        mov di, text
        mov ax, cx
        call number
        mov ax, [row]
        call number
        mov ax, [buttons]
        call number
        mov word [di - 1], 0A0Dh
        inc di
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc .fail
        mov bx, ax
        mov ah, 40h
        mov cx, di
        sub cx, text
        mov dx, text
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

; AX in decimal at DI, then a blank.
number: mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .div
.put:   pop ax
        add al, '0'
        stosb
        loop .put
        mov al, ' '
        stosb
        ret

name    db 'MOUSE.TXT', 0
buttons dw 0
row     dw 0
text    times 24 db 0
