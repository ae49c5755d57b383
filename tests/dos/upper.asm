; A filter on the standard handles: writes its command tail in brackets and a
; line end to handle 1, then copies handle 0 up to its end to handle 1 with
; a..z in capitals. Exits with 0. Its input must be redirected: the keyboard
; never ends.
        org 100h
        mov ah, 40h
        mov bx, 1
        mov cx, 1
        mov dx, open
        int 21h
        mov ah, 40h
        xor ch, ch
        mov cl, [80h]
        mov dx, 81h
        int 21h
        mov ah, 40h
        mov cx, 3
        mov dx, close
        int 21h
.read:  mov ah, 3Fh
        xor bx, bx
        mov cx, 128
        mov dx, buffer
        int 21h
        jc .done
        or ax, ax
        jz .done
        mov cx, ax
        mov si, buffer
.upper: cmp byte [si], 'a'
        jb .next
        cmp byte [si], 'z'
        ja .next
        sub byte [si], 20h
.next:  inc si
        loop .upper
        mov cx, ax
        mov ah, 40h
        mov bx, 1
        mov dx, buffer
        int 21h
        jmp .read
.done:  mov ax, 4C00h
        int 21h
open    db "["
close   db "]", 13, 10
buffer  times 128 db 0
