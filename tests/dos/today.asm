; Prints DOS's date as YYYY-MM-DD.
        org 100h
        mov ah, 2Ah
        int 21h
        mov ax, cx
        mov di, text + 4
        mov cx, 4
        call digits
        mov al, dh
        xor ah, ah
        mov di, text + 7
        mov cx, 2
        call digits
        mov al, dl
        xor ah, ah
        mov di, text + 10
        mov cx, 2
        call digits
        mov dx, text
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
; AX as CX decimal digits ending before DI.
digits: push dx
        mov bx, 10
.next:  xor dx, dx
        div bx
        add dl, '0'
        dec di
        mov [di], dl
        loop .next
        pop dx
        ret
text    db "0000-00-00", 13, 10, "$"
