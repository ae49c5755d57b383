; Writes each key INT 16h gives, as four hex digits (scan code, character)
; and a blank, to KEYS.TXT in the current directory, until Escape; then ends.
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc .fail
        mov [file], ax
.next:  xor ah, ah
        int 16h
        mov [key], ax
        mov di, text
        mov al, ah
        call hex
        mov al, [key]
        call hex
        mov byte [di], ' '
        mov ah, 40h
        mov bx, [file]
        mov cx, 5
        mov dx, text
        int 21h
        cmp byte [key], 27
        jne .next
        mov ah, 3Eh
        mov bx, [file]
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

; AL as two hex digits at DI.
hex:    mov ah, al
        shr al, 4
        call .digit
        mov al, ah
        and al, 0Fh
.digit: add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '9' - 1
.put:   mov [di], al
        inc di
        ret

name    db 'KEYS.TXT', 0
file    dw 0
key     dw 0
text    db '0000 '
