; Writes its command tail to TAIL.TXT in the current directory; exits 1 when
; the file cannot be made, else with the number the tail starts with, if any.
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc refused
        mov bx, ax
        mov ah, 40h
        xor ch, ch
        mov cl, [80h]
        mov dx, 81h
        int 21h
        mov ah, 3Eh
        int 21h
        ; The number: blanks skipped, then decimal digits.
        mov si, 81h
        xor bx, bx
.blank: lodsb
        cmp al, ' '
        je .blank
.digit: sub al, '0'
        cmp al, 9
        ja .done
        mov cl, al
        mov al, bl
        mov ch, 10
        mul ch
        add al, cl
        mov bl, al
        lodsb
        jmp .digit
.done:  mov al, bl
        mov ah, 4Ch
        int 21h
refused:
        mov ax, 4C01h
        int 21h
name    db "TAIL.TXT", 0
